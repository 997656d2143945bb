// The 80386 real-mode processor: register file, running guest code, far
// calls from native code, and native interrupt handlers.
#pragma once
#include <cstdint>

#include "memory.h"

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
// AL CL DL BL AH CH DH BH, as the 8-bit register encoding numbers them.
inline uint8_t reg8(const CpuState& cpu, uint8_t r) { return uint8_t(cpu.regs[r & 3] >> ((r & 4) ? 8 : 0)); }
inline void set_reg8(CpuState& cpu, uint8_t r, uint8_t v) {
    int shift = (r & 4) ? 8 : 0;
    cpu.regs[r & 3] = (cpu.regs[r & 3] & ~(0xFFu << shift)) | (uint32_t(v) << shift);
}

// The machine's register file as native program code sees it between calls
// into guest code (the blit entries save and restore parts of it).
CpuState& cpu_registers();

// Why a run of guest code ended.
enum class RunResult : uint8_t {
    returned,             // the stop stub was reached: the far call or interrupt returned
    halted,               // HLT executed (used by the conformance runner)
    unsupported_opcode,   // an invalid or unimplemented instruction
    budget_exhausted,     // the instruction budget ran out
    stopped,              // the machine was stopped (a fatal stop with a test hook installed)
};

struct RunOutcome {
    RunResult result = RunResult::returned;
    uint16_t cs = 0, ip = 0;   // where the run ended (the offending instruction for errors)
    uint8_t opcode = 0;        // the offending opcode byte for unsupported_opcode
    uint64_t instructions = 0; // instructions executed by this run
};

constexpr uint64_t DEFAULT_INSTRUCTION_BUDGET = 100'000'000;

void cpu_reset();  // clears the decoded-code cache and the register file

// Executes guest code from cpu's CS:IP until the stop stub is reached or the
// budget runs out. Re-entrant: a native handler may run guest code again.
[[nodiscard]] RunOutcome cpu_run(CpuState& cpu, uint64_t budget = DEFAULT_INSTRUCTION_BUDGET);
// Executes exactly one instruction (an exception dispatch counts as part of
// it); an ordinary instruction ends with RunResult::budget_exhausted.
[[nodiscard]] RunOutcome cpu_step(CpuState& cpu);

// Far-calls entry with regs: pushes a return address pointing at the stop
// stub on regs' SS:SP (the platform stack when SS:SP is 0:0) and runs until
// it is reached; regs then holds the registers after the return. On an
// unsupported instruction or an exhausted budget the program is stopped
// (see machine_stop) with "unsupported instruction XX at SSSS:OOOO\n" or
// "image did not return\n".
void call_far(far_ptr entry, CpuState& regs);
// The instruction budget of each call_far (0: the default). Tests and the
// fuzz target lower it.
void cpu_set_call_budget(uint64_t budget);

// Raises interrupt `vector` in cpu as INT n would (FLAGS, CS, IP pushed; IF
// and TF cleared; CS:IP from the vector table). Does not run anything.
void cpu_interrupt(CpuState& cpu, uint8_t vector, uint16_t return_ip);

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

// The far address of the stop stub that ends a run of cpu_run.
far_ptr stop_stub_address();

// The reserved opcode of the stubs: 0F FF followed by a 16-bit index. Index
// FFFFh is the stop stub (cpu_run returns RunResult::returned there, IP at
// the stub); any other index makes the interpreter call native_handler_call
// and go on after the four bytes (the stub's IRET follows).
constexpr uint8_t NATIVE_STUB_OPCODE[2] = {0x0F, 0xFF};
constexpr uint16_t STOP_STUB_INDEX = 0xFFFF;
void native_handler_call(uint16_t index, CpuState& cpu);
// The native handler whose stub lies at address, or nullptr: native code
// delivers an interrupt to such a handler without running the interpreter.
NativeHandler native_handler_at(far_ptr address);
// Writes the stop stub and the stubs of every handler registered so far into
// ROM (after memory_reset); registered handlers keep their addresses.
void native_handlers_reset();
