// Cases that the tests of ZOVTEST and of ZOVTEST.COM both run.
#pragma once
#include <cstdint>
#include <vector>

#include "ticks.h"

// The report under the manual clock: 1000 blits, each moving the clock on by
// pit_per_blit, the key seen after the last (so 999 are counted).
struct RateCase {
    const char* name;
    uint64_t start_pit;
    uint32_t pit_per_blit;
    const char* expected;
};

constexpr uint64_t PIT_PER_DAY = uint64_t(TICKS_PER_DAY) * PIT_CLOCKS_PER_TICK;

// clang-format off
inline const RateCase RATE_CASES[] = {
    {"185 ticks: 10 seconds",               0,                        12125, "99 blits / second\n"},
    {"185 ticks across midnight",           PIT_PER_DAY - 50 * 65536, 12125, "99 blits / second\n"},
    {"19 ticks: one second",                0,                        1246,  "999 blits / second\n"},
    {"18 ticks: under a second, no report", 0,                        1180,  ""},
};
// clang-format on

// The ways a user breaks into a running program: Ctrl+C in the terminal
// (SIGINT), and Ctrl+C or Ctrl+Break typed in the window (set-1 scan codes).

struct BreakCase {
    const char* name;
    bool sigint;
    std::vector<uint8_t> keys;
};
// clang-format off
inline const BreakCase BREAK_CASES[] = {
    {"Ctrl+C in the terminal",    true,  {}},
    {"Ctrl+C in the window",      false, {0x1D, 0x2E, 0xAE, 0x9D}},
    {"Ctrl+Break in the window",  false, {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
};
// clang-format on
