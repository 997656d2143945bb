// Placeholder wiring of the machine; the full reset and service point grow here.
#include "machine.h"

#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "cpu.h"
#include "far_heap.h"
#include "memory.h"
#include "ports.h"

namespace {
StopHook stop_hook = nullptr;
bool stop_requested = false;
}  // namespace

void machine_reset(const MachineOptions& options) {
    if (options.manual_clock) clock_use_manual(options.start_pit, options.pit_per_service_point);
    else clock_use_real();
    // Wipes guest memory and the page flags, so it comes before the resets that follow: anything
    // they placed in memory earlier would be lost.
    memory_reset();
    native_handlers_reset();
    ports_reset();
    far_heap_reset();
    stop_requested = false;
}

void service_point() {}

void machine_stop(int status, const char* message) {
    if (stop_hook) {
        // Set before the hook runs, so the hook already sees machine_stop_requested as true; it
        // stays set until machine_reset.
        stop_requested = true;
        stop_hook(status, message);
        return;
    }
    std::fputs(message, stderr);
    std::fflush(stdout);
    std::exit(status);
}

void machine_set_stop_hook(StopHook hook) { stop_hook = hook; }
bool machine_stop_requested() { return stop_requested; }
