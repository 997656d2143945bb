// The emulated PC as a whole: one machine per process, reset by a function
// so that tests can start afresh.
#pragma once
#include <cstdint>

#include "machine_stop.h"

struct MachineOptions {
    bool manual_clock = false;          // tests: exact, repeatable time
    uint64_t start_pit = 0;             // manual clock start, PIT clocks since midnight
    uint32_t pit_per_service_point = 0; // manual clock step at every service point
    bool headless = false;              // tests: no window opens, and service points leave the display alone
};

// Memory, processor, devices, BIOS and DOS to their power-on state, vectors installed.
void machine_reset(const MachineOptions& options = {});

// The title of the window that shows the screen, such as "ZOVSHOW - BALL.ZOV",
// so that the windows of several programs can be told apart.
void machine_set_window_title(const char* title);
