// The 80386 real-mode processor as the rest of the emulated PC drives it:
// running guest code, interrupts raised from native code, the stubs of
// native handlers. What program code sees of it is in native_code.h.
#pragma once
#include <cstdint>

#include "memory.h"
#include "native_code.h"

// Why a run of guest code ended.
enum class RunResult : uint8_t {
    returned,             // the stop stub was reached: the far call or interrupt returned
    halted,               // HLT executed (used by the conformance runner)
    unsupported_opcode,   // an invalid or unimplemented instruction
    budget_exhausted,     // the budget of guest time ran out
    stopped,              // the machine was stopped (a fatal stop with a test hook installed)
};

struct RunOutcome {
    RunResult result = RunResult::returned;
    uint16_t cs = 0, ip = 0;   // where the run ended (the offending instruction for errors)
    uint8_t opcode = 0;        // the offending opcode byte for unsupported_opcode
    uint64_t instructions = 0; // guest time this run took, in instruction times
};

// A budget bounds guest time, counted in instruction times: every instruction
// takes one, so does every iteration of a repeated string instruction, and a
// native service reached from guest code that waits (for a key, for time to
// pass) takes GUEST_TIME_PER_SECOND for every second it waits. The default
// lets a far call run for about one second of a 386's time.
constexpr uint64_t GUEST_TIME_PER_SECOND = 10'000'000;
constexpr uint64_t DEFAULT_INSTRUCTION_BUDGET = GUEST_TIME_PER_SECOND;

// Clears the decoded-code cache and the register file; the default call
// budget, no interrupt from native code in progress.
void cpu_reset();

// Executes guest code from cpu's CS:IP until the stop stub is reached or the
// budget runs out. Re-entrant: a native handler may run guest code again.
[[nodiscard]] RunOutcome cpu_run(CpuState& cpu, uint64_t budget = DEFAULT_INSTRUCTION_BUDGET);
// Executes exactly one instruction (an exception dispatch counts as part of
// it); an ordinary instruction ends with RunResult::budget_exhausted.
[[nodiscard]] RunOutcome cpu_step(CpuState& cpu);

// The length in bytes, prefixes included, of the instruction at cs:ip (an
// invalid encoding counts the bytes decoded until it proved invalid).
uint8_t cpu_instruction_length(uint16_t cs, uint16_t ip);

// True while a call_image is in progress.
bool cpu_image_running();

// The budget of each call_far (0: the default). Tests and the fuzz target lower it.
void cpu_set_call_budget(uint64_t budget);

// The fast form of image code, which call_far tries first (on by default):
// off, every call runs in the interpreter alone. With native on (the default
// where the host can run it) the fast form runs native code generated for
// the image, otherwise its portable store list. For tests and benchmarks.
void cpu_set_fast_images(bool on);
void cpu_set_fast_image_native(bool on);
bool cpu_fast_image_native_available();
// Stretches of image stores the fast form has run since the machine started:
// tests see that their scenarios reach it.
uint64_t cpu_fast_image_stretches_run();

// Raises interrupt `vector` in cpu as INT n would (FLAGS, CS, IP pushed; IF
// and TF cleared; CS:IP from the vector table). Does not run anything.
void cpu_interrupt(CpuState& cpu, uint8_t vector, uint16_t return_ip);

// The far address of the stop stub that ends a run of cpu_run.
far_ptr stop_stub_address();
// True while a native handler serves an interrupt that native code raised
// (its frame returns to the stop stub), false when guest code raised it.
bool interrupt_from_native_code(const CpuState& cpu);

// The reserved opcode of the stubs: 0F FF followed by a 16-bit index. Index
// FFFFh is the stop stub (cpu_run returns RunResult::returned there, IP at
// the stub); any other index makes the interpreter call native_handler_call
// and go on after the four bytes (the stub's IRET follows).
constexpr uint8_t NATIVE_STUB_OPCODE[2] = {0x0F, 0xFF};
constexpr uint16_t STOP_STUB_INDEX = 0xFFFF;
void native_handler_call(uint16_t index, CpuState& cpu);
// True while the native handler running was reached by guest code through
// its stub, not called from native code.
bool native_handler_reached_from_guest();
// A handler reached from guest code that waits charges each stretch of its
// wait (in PIT clocks) to the budget of the run that reached it; false when
// it must give the wait up: that budget is spent, or, inside a far call, a
// break is pending (the budget is then spent too, so that the run ends and
// the far call acts on the break). Native code's waits charge nothing and
// always go on.
bool charge_guest_wait(uint64_t pit_clocks);
// The native handler whose stub lies at address, or nullptr: native code
// delivers an interrupt to such a handler without running the interpreter.
NativeHandler native_handler_at(far_ptr address);
// Writes the stop stub and the stubs of every handler registered so far into
// ROM (after memory_reset); registered handlers keep their addresses.
void native_handlers_reset();

// Raises interrupt vector from native code with cpu's registers, as INT n
// would, and returns when its handler has returned (cpu then holds the
// registers after the IRET, FLAGS included). A native handler is called
// directly; guest code runs in the interpreter on a stack of its own.
void cpu_raise_interrupt(uint8_t vector, CpuState& cpu);
void cpu_interrupts_reset();  // no interrupt from native code in progress

// The BIOS's dummy handler (a lone IRET) that every unused vector holds.
constexpr far_ptr DEFAULT_IRET_ADDRESS = {0xF000, 0xFF53};
