// .COM programs: loaded above their PSP as DOS loads them, run until they
// end themselves, and DOS's clean-up after them.
#include <gtest/gtest.h>

#include <string>

#include "com_program.h"
#include "cpu.h"
#include "dos.h"
#include "temp_directory.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int PROBE_VECTOR = 0x60;
// Filled in the middle of a program's run and examined after it, when the program's memory has
// already been given back.
CpuState probed;
uint16_t probed_cs, probed_ip, probed_flags;  // from the interrupt frame
Bytes probed_psp;  // the first 256 bytes and the stack's last word
// Runs when the program executes INT 60h. It copies everything out at once, because the registers
// and the PSP are the program's own only while it runs.
void probe_handler(CpuState& cpu) {
    probed = cpu;
    probed_cs = frame_cs(cpu);
    probed_ip = frame_ip(cpu);
    probed_flags = frame_flags(cpu);
    probed_psp.resize(256);
    for (uint16_t i = 0; i < 256; ++i) probed_psp[i] = peekb(cpu.sregs[DS], i);
    // The two bytes at the top of the stack segment land at indices 256 and 257, behind the PSP.
    probed_psp.push_back(peekb(cpu.sregs[SS], 0xFFFE));
    probed_psp.push_back(peekb(cpu.sregs[SS], 0xFFFF));
}

// Counts stops that reach the hook set by the test. A program's own end or failure has to stay
// inside run_com_program and leave this at 0.
int outer_stops = 0;
void count_outer_stop(int, const char*) { ++outer_stops; }

struct ComProgramTest : testing::Test {
    TempDirectory dir;
    // The reset comes first because it rebuilds the vector table; a probe vector set earlier would
    // be lost.
    void SetUp() override {
        reset_test_machine();
        setvect(PROBE_VECTOR, native_handler_address(probe_handler));
        outer_stops = 0;
        machine_set_stop_hook(count_outer_stop);
    }
    void TearDown() override { machine_set_stop_hook(nullptr); }
    // Stores the bytes as PROG.COM and runs them, keeping what was written to stderr during this
    // run only. The budget is what brings back a program that loops for ever.
    ComProgramRun run(const Bytes& program, const std::string& tail = "", uint64_t budget = 100000) {
        testing::internal::CaptureStderr();
        ComProgramRun result = run_com_program(dir.file("PROG.COM", program), tail, budget);
        stderr_text = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string stderr_text;
};

TEST_F(ComProgramTest, StartsAtPsp100hWithItsCommandTail) {
    const Bytes program = {0xCD, PROBE_VECTOR, 0xB8, 0x03, 0x4C, 0xCD, 0x21};  // int 60h; mov ax,4C03h; int 21h
    // Read before the run, as the value that the loader should have copied into the PSP at 0Eh.
    const far_ptr before_23h = getvect(0x23);
    ComProgramRun result = run(program, " BALL.ZOV");
    EXPECT_TRUE(result.loaded);
    EXPECT_TRUE(result.ended_itself);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(stderr_text, "");

    const uint16_t psp = probed_cs;
    for (SegmentRegister s : {DS, ES, SS}) EXPECT_EQ(probed.sregs[s], psp) << "segment register " << int(s);
    // The stack starts at FFFEh, on the zero word, and INT pushes FLAGS, CS and IP, six bytes:
    // FFF8h.
    EXPECT_EQ(reg16(probed, ESP), 0xFFFE - 6) << "below the interrupt frame of the INT 60h";
    // The program starts at 100h and its INT takes two bytes, so the return address is 102h.
    EXPECT_EQ(probed_ip, 0x0102);
    EXPECT_TRUE(probed_flags & FLAG_IF);
    // CD 20 is INT 20h at offset 0 of the PSP, where a plain RET ends up.
    EXPECT_EQ(probed_psp[0], 0xCD);
    EXPECT_EQ(probed_psp[1], 0x20);
    // The word at offset 2 is the segment where the program's memory ends. 2000h paragraphs of 16
    // bytes are 128 KB.
    const uint16_t top = uint16_t(probed_psp[2] | probed_psp[3] << 8);
    EXPECT_GE(top - psp, 0x2000) << "the largest free block: room for more than the program's own 64 KB";
    EXPECT_EQ(probed_psp[0x0E] | probed_psp[0x0F] << 8, before_23h.offset) << "vector 23h saved in the PSP";
    // The tail at 80h is a length byte, the text and a carriage return. Here the length is 9, as
    // the leading space counts, which makes 11 bytes up to 8Ah.
    EXPECT_EQ(std::string(probed_psp.begin() + 0x80, probed_psp.begin() + 0x8B), "\x09 BALL.ZOV\r");
    EXPECT_EQ(probed_psp[256] | probed_psp[257] << 8, 0) << "the zero word at SS:FFFE";
}

TEST_F(ComProgramTest, EndsItselfAsDosProgramsDo) {
    struct EndCase {
        const char* name;
        Bytes program;
        int status;
    };
    // Function 4Ch takes its status from AL, so AX = 4C2Ah ends with 2Ah. The RET pops the zero
    // word at the top of the stack, jumps to offset 0 and meets the INT 20h there.
    const EndCase cases[] = {
        {"int 21h 4Ch", {0xB8, 0x2A, 0x4C, 0xCD, 0x21}, 0x2A},
        {"int 21h 00h", {0xB4, 0x00, 0xCD, 0x21}, 0},
        {"int 20h", {0xCD, 0x20}, 0},
        {"a RET to the PSP's int 20h", {0xC3}, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComProgramRun result = run(c.program);
        EXPECT_TRUE(result.ended_itself);
        EXPECT_EQ(result.status, c.status);
        // SetUp runs once for the whole loop, so this covers the earlier cases as well.
        EXPECT_EQ(outer_stops, 0) << "a program's end is no stop of the machine";
        EXPECT_FALSE(machine_stop_requested());
    }
}

// The same int 21h 4Ch from guest code that native code called (an image)
// is a stop of the machine, as before.
TEST_F(ComProgramTest, EndingOutsideAProgramStopsTheMachine) {
    // The code sits in a plain heap block and is entered by a far call, with no program loaded
    // around it.
    far_ptr code = farmalloc(16);
    const uint8_t exit_code[] = {0xB8, 0x05, 0x4C, 0xCD, 0x21, 0xCB};
    copy_to_guest(linear_address(code), exit_code, sizeof exit_code);
    CpuState regs = cpu_registers();
    call_far(code, regs);
    EXPECT_EQ(outer_stops, 1);
}

// DOS closes the program's files, puts vectors 22h-24h back from the PSP and
// frees its memory.
TEST_F(ComProgramTest, DosCleansUpAfterTheProgram) {
    std::string data = dir.file("DATA.BIN", {1});
    Bytes program = {0xBA, 0x1D, 0x01,  // mov dx,011Dh (the name)
                     0xB8, 0x00, 0x3D,  // mov ax,3D00h: open, never closed
                     0xCD, 0x21,
                     0xBA, 0x34, 0x12,  // mov dx,1234h
                     0xB8, 0x23, 0x25,  // mov ax,2523h: vector 23h to CS:1234h
                     0xCD, 0x21,
                     0xB8, 0x00, 0x4C, 0xCD, 0x21,
                     0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    // The first instruction holds the name's address as a constant: 100h + 1Dh = 11Dh. The NOPs
    // pad the code to that length and are not reached.
    ASSERT_EQ(program.size(), 0x1Du);
    program.insert(program.end(), data.begin(), data.end());
    program.push_back(0);
    const far_ptr before_23h = getvect(0x23);
    const unsigned long free_before = farcoreleft();
    ComProgramRun result = run(program);
    EXPECT_TRUE(result.ended_itself);
    EXPECT_EQ(getvect(0x23), before_23h);
    EXPECT_EQ(farcoreleft(), free_before);
    REGS r{};
    SREGS s{};
    r.x.ax = 0x3D00;
    // Writes the name with its closing zero to 2000h:0, where DS:DX points for the open below.
    for (size_t i = 0; i <= data.size(); ++i) pokeb(0x2000, uint16_t(i), i < data.size() ? uint8_t(data[i]) : 0);
    s.ds = 0x2000;
    int86x(0x21, &r, &r, &s);
    // The first free handle after the five standard ones; had the program's file stayed open, the
    // answer would be 6.
    EXPECT_EQ(r.x.ax, 5) << "the program's handle was closed";
}

// Its DOS calls are service points: a program that waits for a key in a
// console-status loop sees the scripted key and the clock moving.
TEST_F(ComProgramTest, AProgramWaitingInDosSeesTimeAndKeys) {
    reset_test_machine(0, 100);
    // 9Ch is 1Ch with the top bit set, the release of the same key.
    keyboard_script({{50000, 0x1C}, {50000, 0x9C}});
    // The jump goes back 8 bytes from offset 8 to the start while AL is 0, so the exit is reached
    // only once a key is reported.
    const Bytes program = {0xB4, 0x0B, 0xCD, 0x21,  // mov ah,0Bh; int 21h
                           0x08, 0xC0, 0x74, 0xF8,  // or al,al; jz back
                           0xB8, 0x00, 0x4C, 0xCD, 0x21};
    // Ten times the usual budget, so that the loop can poll until the scripted key is due.
    ComProgramRun result = run(program, "", 1'000'000);
    EXPECT_TRUE(result.ended_itself) << result.message;
    EXPECT_TRUE(bios_key_waiting()) << "console status does not read the key";
}

TEST_F(ComProgramTest, CtrlCAtDosDefaultHandlerEndsTheProgram) {
    // The jump goes back 6 bytes to the start, so nothing in the program itself can end it.
    const Bytes program = {0xB4, 0x0B, 0xCD, 0x21, 0xEB, 0xFA};  // console status, for ever
    dos_note_break();
    ComProgramRun result = run(program);
    EXPECT_TRUE(result.ended_itself);
    EXPECT_EQ(result.status, 1);
}

TEST_F(ComProgramTest, AFatalStopEndsTheProgramAndTheMachineRunsOn) {
    struct StopCase {
        const char* name;
        Bytes program;
        const char* message;
    };
    // EB FE jumps to itself, so that case runs until the budget is used up. The other fails at its
    // second instruction, after a NOP.
    const StopCase cases[] = {
        {"an unsupported instruction", {0x90, 0x0F, 0x0B}, "unsupported instruction 0F at "},
        {"a program that never ends", {0xEB, 0xFE}, "program did not end\n"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComProgramRun result = run(c.program);
        EXPECT_TRUE(result.loaded);
        EXPECT_FALSE(result.ended_itself);
        EXPECT_EQ(result.status, 1);
        // Compares the beginning only, since the address that follows depends on where the program
        // was loaded.
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
        EXPECT_EQ(stderr_text, result.message);
        EXPECT_EQ(outer_stops, 0);
        EXPECT_FALSE(machine_stop_requested());
    }
}

TEST_F(ComProgramTest, WhatDoesNotLoadSaysWhy) {
    ComProgramRun missing = run_com_program(dir.missing("NOSUCH.COM"), "");
    EXPECT_FALSE(missing.loaded);
    EXPECT_NE(missing.message.find("cannot open"), std::string::npos);
    // A 64 KB segment less the 256 bytes of the PSP leaves FF00h, and the stack word takes two
    // more. FF00h - 2 bytes is thus the limit, and this is one byte over it.
    ComProgramRun large = run(Bytes(0xFF00 - 1, 0x90));
    EXPECT_FALSE(large.loaded);
    EXPECT_NE(large.message.find("too large"), std::string::npos);
    EXPECT_TRUE(run(Bytes(0xFF00 - 2, 0x90)).loaded) << "the largest that fits below the stack word";
    while (farcoreleft() >= 0x10000) farmalloc(0x8000);
    // Less than 64 KB is free now, and even a program of one byte is refused.
    ComProgramRun crowded = run({0xC3});
    EXPECT_FALSE(crowded.loaded);
    EXPECT_NE(crowded.message.find("not enough memory"), std::string::npos);
}

}  // namespace
