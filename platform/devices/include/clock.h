// The machine clock in PIT input clocks, kept as int 1Ah counts it
// (bios_time.cpp): a real clock for programs, a manual one for tests.
#pragma once
#include <cstdint>

#include "ticks.h"


// Real clock: the host's monotonic clock, starting at the local time of day.
void clock_use_real();
// Manual clock for tests: starts at start_pit and moves only by
// clock_advance, plus pit_per_service_point at every service point.
void clock_use_manual(uint64_t start_pit, uint32_t pit_per_service_point = 0);
void clock_advance(uint64_t pit);
bool clock_is_manual();

uint64_t clock_now();                 // machine time in PIT clocks since midnight of day 0
void clock_service_point();           // the manual clock's per-service-point step
