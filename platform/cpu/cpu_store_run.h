// Image-store runs: the straight-line code of a precompiled image (immediate
// stores to [reg+disp] and the row step `add r16,r16`) executed as one
// dispatch. The cache marks a run on each of its entries (run_count = the
// instructions from there to the run's end, all in one page); the run loop
// executes a run when the budget covers all of it. Each store keeps the
// rules of its single form: a fault stops the run at that store.
#pragma once
#include <cstdint>

#include "cpu_cache.h"

struct StoreRunResult {
    int step;           // STEP_OK, or the fault of the store at `ip`
    uint16_t ip;        // IP after the run, or of the faulting store
    uint32_t executed;  // instructions completed
};

// Executes the run that starts at page->entries[offset], whose IP is ip.
StoreRunResult execute_store_run(CpuState& cpu, const DecodedPage& page, uint32_t offset, uint16_t ip);
