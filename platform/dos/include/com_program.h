// DOS programs on the emulated PC: a .COM file loaded as DOS loads one and
// run in guest code until it ends itself.
//
//   PSP:0000  CD 20 (int 20h: a RET from the program's first level ends it)
//   PSP:0002  the first segment past the program's memory
//   PSP:000A  vectors 22h, 23h, 24h as they were: put back when it ends
//   PSP:0080  the command tail: its length, the characters, CR
//   PSP:0100  the file's bytes; CS = DS = ES = SS = PSP, IP = 0100h, SP = FFFEh
//             with a zero word at SS:FFFE
//
// The program gets the largest free block of conventional memory above the
// highest one in use, as DOS gives a .COM program all it has. It ends itself
// through int 21h 4Ch (status AL), int 21h 00h or int 20h (status 0) or
// Ctrl+C reaching DOS's own vector-23h handler (status 1); DOS then closes
// its files, puts vectors 22h-24h back and frees its memory. As for a
// program run through run_program, SIGINT in the terminal notes a break.
#pragma once
#include <cstdint>
#include <string>

struct ComProgramRun {
    bool loaded = false;        // false: no such file, too large a file or too little memory (message says which)
    bool ended_itself = false;  // false after a fatal stop of the machine or an exhausted budget
    int status = 0;             // the exit status, or the status of the stop
    std::string message;        // why it did not load or did not end itself; also on standard error
};

// Runs the .COM file at path with command_tail (at most 126 characters are
// kept; a DOS command line passes it with its leading blank). budget: the
// most instructions it may run (0: no limit).
ComProgramRun run_com_program(const std::string& path, const std::string& command_tail, uint64_t budget = 0);
