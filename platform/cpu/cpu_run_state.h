// What the run loop tells call_far about the runs in progress.
#pragma once
#include "cpu.h"

// The register file of the innermost cpu_run in progress, or nullptr.
const CpuState* innermost_run();
// True when cpu_run would refuse to start another nested run.
bool cpu_runs_nested_too_deep();
