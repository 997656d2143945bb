// The interpreter on the measured path: fully opaque non-planar images with
// doubleword stores (as the compiler writes them for -I32) run into plain
// RAM through call_far, and the cost of call_far itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu.h"
#include "dos.h"
#include "machine.h"
#include "memory.h"

namespace {

constexpr uint16_t PITCH = 320;

// Row step 03 FB between rows; per row, one 66 C7 45/85 store per four pixels; CB.
std::vector<uint8_t> opaque_image(int width, int height) {
    std::vector<uint8_t> code;
    for (int row = 0; row < height; ++row) {
        if (row > 0) code.insert(code.end(), {0x03, 0xFB});
        for (int column = 0; column < width; column += 4) {
            code.push_back(0x66);
            code.push_back(0xC7);
            if (column < 128) {
                code.insert(code.end(), {0x45, uint8_t(column)});
            } else {
                code.insert(code.end(), {0x85, uint8_t(column), uint8_t(column >> 8)});
            }
            for (int i = 0; i < 4; ++i) code.push_back(uint8_t(row + column + i));
        }
    }
    code.push_back(0xCB);
    while (code.size() % 4) code.push_back(0x90);
    code.insert(code.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)});
    return code;
}

struct Loaded {
    far_ptr image, destination;
    uint64_t instructions;  // per call, the far return included
};

Loaded load(const std::vector<uint8_t>& code, uint64_t instructions) {
    MachineOptions options;
    options.headless = true;
    options.manual_clock = true;
    machine_reset(options);
    // The destination first: its pages then hold no decoded code.
    far_ptr destination = farmalloc(64000);
    Loaded loaded{farmalloc(code.size()), destination, instructions};
    copy_to_guest(linear_address(loaded.image), code.data(), code.size());
    return loaded;
}

void run_image(benchmark::State& state, int width, int height) {
    uint64_t stores = uint64_t(height) * ((width + 3) / 4);
    Loaded loaded = load(opaque_image(width, height), stores + (height - 1) + 1);
    CpuState regs;
    for (auto _ : state) {
        regs = CpuState{};
        regs.sregs[DS] = loaded.destination.segment;
        set_reg16(regs, EBX, PITCH);
        call_far(loaded.image, regs);
        benchmark::DoNotOptimize(regs);
    }
    state.counters["guest_instructions"] =
        benchmark::Counter(double(loaded.instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blits"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_image_64x64_i32(benchmark::State& state) { run_image(state, 64, 64); }
void BM_image_16x16_i32(benchmark::State& state) { run_image(state, 16, 16); }

// An image that is only its far return: what call_far costs on its own.
void BM_call_far_overhead(benchmark::State& state) {
    Loaded loaded = load({0xCB, 0x90, 0x90, 0x90, 0x00, 0x00, 0x00, 0x00}, 1);
    CpuState regs;
    for (auto _ : state) {
        regs = CpuState{};
        call_far(loaded.image, regs);
        benchmark::DoNotOptimize(regs);
    }
}

}  // namespace

BENCHMARK(BM_image_64x64_i32);
BENCHMARK(BM_image_16x16_i32);
BENCHMARK(BM_call_far_overhead);
BENCHMARK_MAIN();
