// What the window costs a program's loop: the same loop of service points,
// with the window open (under SDL's dummy driver unless SDL_VIDEODRIVER says
// otherwise) and without one. Two figures: the time per pass of window:1
// against window:0, and present_share_pct, the part of the loop's own time
// that went into polling, rendering and presenting, as the window counts it.
// The first is the one that matters and the noisier; on a busy machine
// compare runs of separate processes as well:
//
//   display_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//   for w in 0 1; do display_bench --benchmark_filter=DrawingLoop/window:$w; done
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "display.h"
#include "dos.h"
#include "machine.h"
#include "run_control.h"

namespace {

void set_mode(uint8_t mode) {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(0x10, &regs, &regs);
}

// A machine on the real clock in mode 13h, with the window open or not. An
// open window has shown its first frame, which sets up the renderer: a
// program pays that once, not on every run of a benchmark.
void start_machine(bool window) {
    MachineOptions options;
    machine_reset(options);
    display_set_headless(!window);
    uint64_t presents = display_stats().presents;
    set_mode(0x13);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (display_is_open() && display_stats().presents == presents && std::chrono::steady_clock::now() < give_up)
        service_point();
}

void stop_machine() {
    set_mode(0x03);
    display_set_headless(false);
}

void report(benchmark::State& state, const DisplayStats& before, std::chrono::steady_clock::duration elapsed) {
    DisplayStats after = display_stats();
    double seconds = std::chrono::duration<double>(elapsed).count();
    state.counters["present_share_pct"] = 100.0 * double(after.busy_ns - before.busy_ns) / 1e9 / seconds;
    state.counters["frames_per_s"] = double(after.presents - before.presents) / seconds;
    state.counters["renders_per_s"] = double(after.renders - before.renders) / seconds;
    state.counters["clock_checks_per_s"] = double(after.clock_checks - before.clock_checks) / seconds;
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A drawing loop: each pass stores a 64-byte run into video memory, as a
// small blit would, then reaches a service point. The picture changes all
// the time, so every refresh renders and presents a new frame.
void BM_DrawingLoop(benchmark::State& state) {
    start_machine(state.range(0) != 0);
    if (state.range(0) != 0 && !display_is_open()) state.SkipWithError("the window did not open");
    DisplayStats before = display_stats();
    auto start = std::chrono::steady_clock::now();
    uint32_t pass = 0;
    for (auto _ : state) {
        uint16_t offset = uint16_t((pass * 64) % 64000);
        for (uint16_t i = 0; i < 64; ++i) pokeb(0xA000, uint16_t(offset + i), uint8_t(pass >> 8));
        service_point();
        ++pass;
    }
    report(state, before, std::chrono::steady_clock::now() - start);
    stop_machine();
}
BENCHMARK(BM_DrawingLoop)->ArgName("window")->Arg(0)->Arg(1)->MinTime(1.0)->UseRealTime();

// Service points alone: the cheapest loop there is, with a picture that stays
// the same, so each refresh renders the frame and finds nothing to present.
void BM_ServicePoints(benchmark::State& state) {
    start_machine(state.range(0) != 0);
    if (state.range(0) != 0 && !display_is_open()) state.SkipWithError("the window did not open");
    DisplayStats before = display_stats();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) service_point();
    report(state, before, std::chrono::steady_clock::now() - start);
    stop_machine();
}
BENCHMARK(BM_ServicePoints)->ArgName("window")->Arg(0)->Arg(1)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
