// What the run loop tells call_far about the runs in progress.
#pragma once
#include "cpu.h"

// The register file of the innermost cpu_run in progress, or nullptr.
const CpuState* innermost_run();
// True when cpu_run would refuse to start another nested run.
bool cpu_runs_nested_too_deep();

// The budget of the innermost far call beyond the slice its cpu_run has:
// a native handler's wait may take from it (0 outside a far call).
extern uint64_t call_reserve;
// Far calls in progress: a break ends the wait of guest code they run (a DOS
// program run wholly in guest code leaves breaks to DOS).
extern int far_calls_running;

// Calls native handler `index` for guest code that reached its stub, with
// `remaining` of the run's budget (and the far call's reserve) for the
// handler to wait in; returns what the handler's waits left of `remaining`.
uint64_t call_native_from_guest(uint16_t index, CpuState& cpu, uint64_t remaining);
// Calls a native handler from native code: its waits are native code's own
// and charge no guest budget.
void call_native_from_native(NativeHandler handler, CpuState& cpu);
