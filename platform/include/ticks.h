// The machine clock's rate in PIT input clocks (1193182 per second), and the
// BIOS tick count derived from it (1193182 / 65536 ticks per second).
#pragma once
#include <cstdint>

constexpr uint32_t PIT_HZ = 1193182;
constexpr uint32_t PIT_CLOCKS_PER_TICK = 65536;
constexpr uint32_t TICKS_PER_DAY = 1573040;   // 0x1800B0
