// What the VGA model costs: rendering a frame (done at the display's
// refresh while programs run) and stores through the window (every pixel an
// image writes).
#include <benchmark/benchmark.h>

#include "memory.h"
#include "dos.h"
#include "ports.h"
#include "test_machine.h"
#include "vga.h"

namespace {

void fresh_vga() {
    reset_test_machine();
    vga_reset();
}

void mode_13h() {
    fresh_vga();
    vga_set_mode_13h();
}

// The planar 320x240 mode as the planar library sets it up.
void planar_320x240() {
    mode_13h();
    port_out16(SEQ_INDEX_PORT, 0x0604);
    port_out8(MISC_WRITE_PORT, 0xE3);
    port_out16(CRTC_INDEX_PORT, 0x0E11);
    for (uint16_t pair : {0x0D06, 0x3E07, 0x4109, 0xEA10, 0xAC11, 0xDF12, 0x0014, 0xE715, 0x0616, 0xE317, 0x2813})
        port_out16(CRTC_INDEX_PORT, pair);
    port_out16(SEQ_INDEX_PORT, 0x0F02);
}

void BM_RenderMode13h(benchmark::State& state) {
    mode_13h();
    Frame frame;
    for (auto _ : state) {
        vga_render(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 200);
}
BENCHMARK(BM_RenderMode13h);

void BM_RenderPlanar320x240(benchmark::State& state) {
    planar_320x240();
    Frame frame;
    for (auto _ : state) {
        vga_render(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 240);
}
BENCHMARK(BM_RenderPlanar320x240);

void BM_FrameRgb(benchmark::State& state) {
    mode_13h();
    Frame frame;
    vga_render(frame);
    for (auto _ : state) benchmark::DoNotOptimize(frame_rgb(frame));
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 200);
}
BENCHMARK(BM_FrameRgb);

// A screenful of byte stores in mode 13h, as a non-planar image makes them.
void BM_WindowStoresChain4(benchmark::State& state) {
    mode_13h();
    for (auto _ : state)
        for (uint32_t a = 0; a < 64000; ++a) mem_write8(VGA_WINDOW_START + a, uint8_t(a));
    state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_WindowStoresChain4);

// A screenful of byte stores in the planar mode with one plane enabled.
void BM_WindowStoresPlanar(benchmark::State& state) {
    planar_320x240();
    port_out16(SEQ_INDEX_PORT, 0x0202);
    for (auto _ : state)
        for (uint32_t a = 0; a < 19200; ++a) mem_write8(VGA_WINDOW_START + a, uint8_t(a));
    state.SetItemsProcessed(int64_t(state.iterations()) * 19200);
}
BENCHMARK(BM_WindowStoresPlanar);

// Latch copies: a read and a write per four pixels, Bit Mask 0.
void BM_LatchCopy(benchmark::State& state) {
    planar_320x240();
    port_out16(GC_INDEX_PORT, 0x0008);
    for (auto _ : state)
        for (uint32_t a = 0; a < 19200; ++a)
            mem_write8(VGA_WINDOW_START + 19200 + a, mem_read8(VGA_WINDOW_START + a));
    state.SetItemsProcessed(int64_t(state.iterations()) * 19200);
}
BENCHMARK(BM_LatchCopy);

}  // namespace

BENCHMARK_MAIN();
