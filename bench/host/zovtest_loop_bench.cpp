// ZOVTEST's timed loop on a headless machine with the real clock, for opaque
// square icons, next to a native masked blit of the same icon at the same
// places into a 64000-byte buffer, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "dos.h"
#include "image_builder.h"
#include "machine.h"
#include "wrap_guard.h"
#include "zovtest.h"

namespace {

constexpr int SCREEN_BYTES = 64000;
constexpr int PITCH = 320;
constexpr uint8_t MASK = 0;

// The plain way to draw an icon: test every pixel against the mask.
void native_masked_blit(uint8_t* screen, const uint8_t* icon, int width, int height, Place place) {
    uint8_t* row = screen + place.y * PITCH + place.x;
    for (int r = 0; r < height; ++r, row += PITCH, icon += width)
        for (int c = 0; c < width; ++c)
            if (icon[c] != MASK) row[c] = icon[c];
}

// Blits per second of the native blit over the places of the emulated run,
// repeated until it has run for at least a quarter of a second.
double native_blits_per_second(const Bytes& icon, int size, const std::vector<Place>& places) {
    static uint8_t screen[SCREEN_BYTES];
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    uint64_t blits = 0;
    do {
        for (Place place : places) native_masked_blit(screen, icon.data(), size, size, place);
        blits += places.size();
        benchmark::ClobberMemory();
    } while (clock::now() - start < std::chrono::milliseconds(250));
    benchmark::DoNotOptimize(screen);
    return double(blits) / std::chrono::duration<double>(clock::now() - start).count();
}

void BM_zovtest_loop(benchmark::State& state) {
    const int size = int(state.range(0));
    machine_reset({.headless = true});
    const Bytes icon = opaque_pixels(uint16_t(size), uint16_t(size));
    far_ptr image = load_into_far_heap(icon_image(icon, uint16_t(size), uint16_t(size)));
    install_wrap_guard();
    REGS regs{};
    regs.x.ax = 0x13;
    int86(0x10, &regs, &regs);

    dos_srand(1);
    uint64_t blits = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw_at_random_place(image, uint16_t(size));
        benchmark::DoNotOptimize(kbhit());
        ++blits;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double emulated = double(blits) / seconds;

    dos_srand(1);
    std::vector<Place> places(blits);
    for (Place& place : places) place = random_place(uint16_t(size));
    double native = native_blits_per_second(icon, size, places);

    state.counters["blits_per_second"] = emulated;
    state.counters["native_blits_per_second"] = native;
    state.counters["native_per_emulated"] = native / emulated;
    remove_wrap_guard();
    regs.x.ax = 3;
    int86(0x10, &regs, &regs);
}

}  // namespace

BENCHMARK(BM_zovtest_loop)->Arg(64)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
