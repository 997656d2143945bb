// The emulated PC as a whole: one machine per process, reset by a function
// so that tests can start afresh.
#pragma once
#include <cstdint>

#include "cpu.h"
#include "memory.h"

struct MachineOptions {
    bool manual_clock = false;          // tests: exact, repeatable time
    uint64_t start_pit = 0;             // manual clock start, PIT clocks since midnight
    uint32_t pit_per_service_point = 0; // manual clock step at every service point
    bool headless = false;              // tests: service points leave the window alone, which shows nothing
};

// Memory, processor, devices, BIOS and DOS to their power-on state, vectors installed.
void machine_reset(const MachineOptions& options = {});

// Called from every platform call of native code: the clock, scripted keys,
// pending hardware interrupts (when native code has interrupts enabled) and the window.
void service_point();

// Native code's interrupt flag (disable/enable). Native handlers run with it
// off, as an interrupt handler runs with IF clear.
void machine_set_interrupts_enabled(bool enabled);
bool machine_interrupts_enabled();

// Raises interrupt vector from native code with cpu's registers, as INT n
// would, and returns when its handler has returned (cpu then holds the
// registers after the IRET, FLAGS included). A native handler is called
// directly; guest code runs in the interpreter on a stack of its own.
void machine_interrupt(uint8_t vector, CpuState& cpu);

// The BIOS's dummy handler (a lone IRET) that every unused vector holds.
constexpr far_ptr DEFAULT_IRET_ADDRESS = {0xF000, 0xFF53};

// A fatal stop ("segment wrap fault at ...", "image did not return", ...):
// prints message on standard error, then exit_program(status), which runs the
// program's exit routines. With a stop hook installed (tests, fuzzing,
// conformance) the hook is called instead, machine_stop returns, and the
// running guest code ends at once with RunResult::stopped.
void machine_stop(int status, const char* message);
using StopHook = void (*)(int status, const char* message);
void machine_set_stop_hook(StopHook hook);
bool machine_stop_requested();          // set by machine_stop under a hook; cleared by reset
