// What the run loop tells call_far about the runs in progress.
#pragma once
#include "cpu.h"

// The register file of the innermost cpu_run in progress, or nullptr.
const CpuState* innermost_run();
