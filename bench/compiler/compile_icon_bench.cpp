// compile_icon on a 256 x 256 random icon, half of it transparent, for each
// instruction size and plane mode. Target: at least 100 MB of icon pixels a
// second (the "bytes_per_second" column).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "code_generator.h"
#include "image_format.h"

namespace {

constexpr int ICON_SIDE = 256;
constexpr int ICON_PIXELS = ICON_SIDE * ICON_SIDE;
// Distinct icons in turn, so that the branch predictor cannot learn one
// icon's pattern of runs over the iterations and flatter the figures.
constexpr int ICON_COUNT = 32;

std::vector<uint8_t> random_icons() {
    std::mt19937 generator(1993);
    std::vector<uint8_t> pixels(size_t(ICON_PIXELS) * ICON_COUNT);
    for (uint8_t& p : pixels) p = (generator() & 1) ? uint8_t(1 + generator() % 255) : 0;
    return pixels;
}

void compile_random_icon(benchmark::State& state) {
    auto instruction_size = int16_t(state.range(0));
    auto plane_mode = int16_t(state.range(1));
    std::vector<uint8_t> icons = random_icons();
    std::vector<uint8_t> output(MAX_IMAGE_SIZE);
    int64_t image_bytes = 0;
    int next = 0;
    for (auto _ : state) {
        // Plane mode 4 reorders an icon in place; the reordered icon is just
        // as random, so it is compiled again as it is.
        uint8_t* icon = icons.data() + size_t(next) * ICON_PIXELS;
        next = (next + 1) % ICON_COUNT;
        image_bytes += compile_icon(output.data(), icon, ICON_SIDE, ICON_SIDE, 0, plane_mode, instruction_size);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ICON_PIXELS);
    state.counters["image_bytes"] = benchmark::Counter(double(image_bytes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(compile_random_icon)
    ->ArgNames({"I", "P"})
    ->ArgsProduct({{8, 16, 32}, {1, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
