/*
 * Gives machine time in PIT clocks from one of two sources held in a single shared state. The real
 * clock adds the host's monotonic time to a local time of day read once at the start; the manual
 * clock moves only when told to. Choosing either replaces the whole state, so nothing carries over
 * from the previous mode.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

namespace {

struct Clock {
    bool manual = false;
    uint64_t manual_now = 0;
    uint32_t manual_step = 0;
    // Real clock: PIT clocks at the start, plus the host's monotonic time since then.
    uint64_t real_start_pit = 0;
    std::chrono::steady_clock::time_point real_start;
};
Clock machine_clock;

uint64_t pit_since_local_midnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    uint64_t seconds = uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
    // Whole seconds only, so the start can lag the host's time of day by up to a second.
    return seconds * PIT_HZ;
}

}  // namespace

void clock_use_real() {
    machine_clock = Clock{};
    machine_clock.real_start_pit = pit_since_local_midnight();
    machine_clock.real_start = std::chrono::steady_clock::now();
}

void clock_use_manual(uint64_t start_pit, uint32_t pit_per_service_point) {
    machine_clock = Clock{};
    machine_clock.manual = true;
    machine_clock.manual_now = start_pit;
    machine_clock.manual_step = pit_per_service_point;
}

void clock_advance(uint64_t pit) {
    if (machine_clock.manual) machine_clock.manual_now += pit;
}

bool clock_is_manual() { return machine_clock.manual; }

uint64_t clock_now() {
    if (machine_clock.manual) return machine_clock.manual_now;
    auto elapsed = std::chrono::steady_clock::now() - machine_clock.real_start;
    auto nanoseconds = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    // PIT clocks = ns * 1193182 / 1e9, split to stay inside 64 bits.
    uint64_t seconds = nanoseconds / 1'000'000'000u;
    uint64_t rest = nanoseconds % 1'000'000'000u;
    // For 1.5 s this adds 1193182 + 596591 = 1789773 clocks. Multiplying all the nanoseconds at
    // once would overflow after about 4.3 hours.
    return machine_clock.real_start_pit + seconds * PIT_HZ + rest * PIT_HZ / 1'000'000'000u;
}

void clock_service_point() {
    if (machine_clock.manual) machine_clock.manual_now += machine_clock.manual_step;
}
