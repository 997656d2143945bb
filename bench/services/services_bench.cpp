// What the machine's services cost the measured loops: a bare service point
// (real clock, window polling on), and kbhit, which ZOVTEST calls every pass.
#include <benchmark/benchmark.h>

#include "dos.h"
#include "machine.h"
#include "run_control.h"

namespace {

void reset_real_machine() {
    MachineOptions options;
    options.headless = false;  // the window is polled, as in a program run
    machine_reset(options);
}

void BM_ServicePoint(benchmark::State& state) {
    reset_real_machine();
    for (auto _ : state) service_point();
}
BENCHMARK(BM_ServicePoint);

void BM_Kbhit(benchmark::State& state) {
    reset_real_machine();
    for (auto _ : state) benchmark::DoNotOptimize(kbhit());
}
BENCHMARK(BM_Kbhit);

void BM_Biostime(benchmark::State& state) {
    reset_real_machine();
    for (auto _ : state) benchmark::DoNotOptimize(biostime(0, 0));
}
BENCHMARK(BM_Biostime);

}  // namespace

BENCHMARK_MAIN();
