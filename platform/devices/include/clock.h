// The machine clock in PIT input clocks (1193182 per second), and the rates
// of the BIOS tick count derived from it (1193182 / 65536 ticks per second),
// which int 1Ah keeps (bios_time.cpp).
#pragma once
#include <cstdint>

constexpr uint32_t PIT_HZ = 1193182;
constexpr uint32_t PIT_CLOCKS_PER_TICK = 65536;
constexpr uint32_t TICKS_PER_DAY = 1573040;   // 0x1800B0

// Real clock: the host's monotonic clock, starting at the local time of day.
void clock_use_real();
// Manual clock for tests: starts at start_pit and moves only by
// clock_advance, plus pit_per_service_point at every service point.
void clock_use_manual(uint64_t start_pit, uint32_t pit_per_service_point = 0);
void clock_advance(uint64_t pit);
bool clock_is_manual();

uint64_t clock_now();                 // machine time in PIT clocks since midnight of day 0
void clock_service_point();           // the manual clock's per-service-point step
