// What native program code sees of the 80386: the register file, far calls
// into guest code (the blit entries), and native interrupt handlers with the
// interrupted registers and the interrupt frame.
#pragma once
#include <cstdint>

#include "far_ptr.h"

// General registers in the order of their x86 encoding.
enum GeneralRegister : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };
enum SegmentRegister : uint8_t { ES, CS, SS, DS, FS, GS };

enum : uint32_t {
    FLAG_CF = 0x0001, FLAG_PF = 0x0004, FLAG_AF = 0x0010, FLAG_ZF = 0x0040, FLAG_SF = 0x0080,
    FLAG_TF = 0x0100, FLAG_IF = 0x0200, FLAG_DF = 0x0400, FLAG_OF = 0x0800,
};

struct CpuState {
    uint32_t regs[8] = {};    // EAX ECX EDX EBX ESP EBP ESI EDI
    uint16_t sregs[6] = {};   // ES CS SS DS FS GS
    uint32_t eip = 0;         // only IP (the low 16 bits) is used in real mode
    uint32_t eflags = 0x0002;
    bool interrupt_shadow = false;  // no hardware interrupt before the next instruction (after STI, MOV SS, POP SS)
};

inline uint16_t reg16(const CpuState& cpu, GeneralRegister r) { return uint16_t(cpu.regs[r]); }
inline void set_reg16(CpuState& cpu, GeneralRegister r, uint16_t v) { cpu.regs[r] = (cpu.regs[r] & 0xFFFF0000u) | v; }
// The byte registers, numbered as the 8-bit register encoding numbers them.
enum ByteRegister : uint8_t { AL, CL, DL, BL, AH, CH, DH, BH };
inline uint8_t reg8(const CpuState& cpu, uint8_t r) { return uint8_t(cpu.regs[r & 3] >> ((r & 4) ? 8 : 0)); }
inline void set_reg8(CpuState& cpu, uint8_t r, uint8_t v) {
    int shift = (r & 4) ? 8 : 0;
    cpu.regs[r & 3] = (cpu.regs[r & 3] & ~(0xFFu << shift)) | (uint32_t(v) << shift);
}

// The machine's register file as native program code sees it between calls
// into guest code (the blit entries save and restore parts of it).
CpuState& cpu_registers();

// Far-calls entry with regs: pushes a return address pointing at the stop
// stub on regs' SS:SP (the platform stack when SS:SP is 0:0) and runs until
// it is reached; regs then holds the registers after the return. On an
// unsupported instruction or an exhausted budget the program is stopped
// (see machine_stop) with "unsupported instruction XX at SSSS:OOOO\n" or
// "image did not return\n".
// A far call runs for at most about a second of guest time (the budget,
// see cpu.h), and a break (Ctrl+C, SIGINT) ends one that runs long with
// "image stopped by a break at SSSS:OOOO\n"; both stop the program.
void call_far(far_ptr entry, CpuState& regs);
// call_far for a precompiled image, as the blit entries call it: a DOS call
// in it that would end the program (int 21h function 00h or 4Ch, int 23h)
// is the image's failure, and stops the program with "image ended the
// program at SSSS:OOOO\n" and status 1.
void call_image(far_ptr image, CpuState& regs);
// Native interrupt handlers: a C++ function reached through a small ROM stub
// whose reserved opcode (0F FF nn nn) makes the interpreter call it. The
// handler sees the interrupted registers with the interrupt frame on top of
// the stack (see frame_* below) and may change both; the stub then IRETs.
using NativeHandler = void (*)(CpuState& cpu);
// The far address of fn's stub; the same fn always gets the same stub.
far_ptr native_handler_address(NativeHandler fn);

// The interrupt frame at SS:SP while a native handler runs: IP, CS, FLAGS.
uint16_t frame_ip(const CpuState& cpu);
uint16_t frame_cs(const CpuState& cpu);
uint16_t frame_flags(const CpuState& cpu);
void set_frame_ip(CpuState& cpu, uint16_t ip);
void set_frame_cs(CpuState& cpu, uint16_t cs);
void set_frame_flags(CpuState& cpu, uint16_t flags);

