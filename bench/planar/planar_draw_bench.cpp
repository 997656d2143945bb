// The rectangle routines over the emulated adapter, in pixels per second,
// and a page flip with its two retrace waits on a clock that steps per port access.
#include <benchmark/benchmark.h>

#include "dos.h"
#include "planar_draw.h"
#include "planar_mode.h"
#include "planar_text.h"
#include "split_screen.h"
#include "test_machine.h"

namespace {

// Resets the machine for each benchmark, so none inherits video memory or register state from the
// one before. The clock step stays 0 unless a benchmark has to wait on emulated time.
void start_mode_1(uint32_t pit_per_service_point = 0) {
    reset_test_machine(0, pit_per_service_point);
    planar_set_mode(1, 320);
}

// Right and bottom edges are exclusive: 319 - 1 = 318 columns by 240 rows. Neither 1 nor 319 is a
// multiple of 4, so both sides end in a partly covered four-pixel group.
void BM_FillRectScreen(benchmark::State& state) {
    start_mode_1();
    for (auto _ : state) fill_rect(1, 0, 319, 240, 0, 9);
    state.SetItemsProcessed(state.iterations() * 318 * 240);
}
BENCHMARK(BM_FillRectScreen);

void BM_PatternFillRectScreen(benchmark::State& state) {
    start_mode_1();
    far_ptr pattern = farmalloc(16);
    // Written from offset 0 of the segment, which relies on farmalloc returning a pointer with
    // offset 0.
    for (int i = 0; i < 16; ++i) pokeb(pattern.segment, uint16_t(i), uint8_t(i));
    for (auto _ : state) pattern_fill_rect(1, 0, 319, 240, 0, pattern);
    state.SetItemsProcessed(state.iterations() * 318 * 240);
}
BENCHMARK(BM_PatternFillRectScreen);

void BM_CopyRect64(benchmark::State& state) {
    start_mode_1();
    for (auto _ : state) copy_rect(0, 0, 64, 64, 128, 100, 0, 0, 320, 320);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_CopyRect64);

void BM_CopyRectInPageOverlapping64(benchmark::State& state) {
    start_mode_1();
    // The destination lies four pixels right and one row down, so it overlaps the source.
    for (auto _ : state) copy_rect_in_page(0, 0, 60, 63, 4, 1, 0);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_CopyRectInPageOverlapping64);

void BM_PrintAtOpaque40Characters(benchmark::State& state) {
    start_mode_1();
    text_init();
    for (auto _ : state) print_at_opaque(0, 0, 0, 15, 1, "%s", "0123456789012345678901234567890123456789");
    // Items here are characters, not pixels.
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_PrintAtOpaque40Characters);

void BM_PageFlip(benchmark::State& state) {
    // The nonzero step moves the clock on while page_flip waits for retrace.
    start_mode_1(8);
    set_double_buffer(240);
    for (auto _ : state) page_flip(0, 0);
}
BENCHMARK(BM_PageFlip);

}  // namespace

BENCHMARK_MAIN();
