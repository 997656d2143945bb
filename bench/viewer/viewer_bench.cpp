// ZOVSHOW's timed loop, headless on the real clock with the right cursor key
// held: blits and pixels per second for a 64 x 64 image of each kind.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "clock.h"
#include "code_generator.h"
#include "image_format.h"
#include "keyboard_controller.h"
#include "bios.h"
#include "machine.h"
#include "service_snoop.h"
#include "zovshow.h"

namespace {

constexpr int ICON_SIZE = 64;
// Just over whole seconds of ticks, so that ZOVSHOW's own whole-second figure stays close.
constexpr double LOOP_SECONDS = 5.05;

// A 64 x 64 icon with transparent holes, compiled with the default options.
std::string write_image(bool planar) {
    std::vector<uint8_t> pixels(ICON_SIZE * ICON_SIZE);
    for (int y = 0; y < ICON_SIZE; ++y)
        for (int x = 0; x < ICON_SIZE; ++x) {
            int dx = x - 32, dy = y - 32;
            pixels[y * ICON_SIZE + x] = dx * dx + dy * dy < 31 * 31 ? uint8_t(32 + (x + y) % 64) : 0;
        }
    std::vector<uint8_t> image(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(image.data(), pixels.data(), ICON_SIZE, ICON_SIZE, 0, planar ? 4 : 1, 32);
    std::string path = (std::filesystem::temp_directory_path() / (planar ? "bench_planar.zov" : "bench_linear.zov")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(size));
    return path;
}

using steady = std::chrono::steady_clock;
steady::time_point loop_started, loop_ended;

void timed_loop(benchmark::State& state, bool planar) {
    std::string path = write_image(planar);
    double blits = 0, seconds = 0;
    int32_t reported_bps = 0;
    for (auto _ : state) {
        MachineOptions options;
        options.headless = true;
        machine_reset(options);
        TimeSnoop::install();
        // The loop reads the ticks once at its start and once at its end.
        TimeSnoop::after = [](CpuState&) {
            if (TimeSnoop::calls == 1) {
                loop_started = steady::now();
                uint64_t now = clock_now();
                keyboard_script({{now, 0x4D}, {now + uint64_t(LOOP_SECONDS * PIT_HZ), 0x01}});
            } else {
                loop_ended = steady::now();
            }
        };
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        char program[] = "zovshow";
        char* argv[] = {program, name.data(), nullptr};

        std::fflush(stdout);
        int saved_stdout = dup(1);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        zovshow_main(2, argv);
        std::fflush(stdout);
        dup2(saved_stdout, 1);
        close(quiet);
        close(saved_stdout);

        blits += last_run.blit_count;
        seconds += std::chrono::duration<double>(loop_ended - loop_started).count();
        int32_t whole_seconds = (last_run.end_ticks - last_run.start_ticks) * 10 / 182;
        reported_bps = whole_seconds ? last_run.blit_count / whole_seconds : 0;
    }
    double bps = blits / seconds;
    state.counters["BPS"] = bps;
    state.counters["PPS"] = bps * ICON_SIZE * ICON_SIZE;
    state.counters["reported_BPS"] = reported_bps;  // ZOVSHOW's own figure: whole seconds of ticks
}

}  // namespace

BENCHMARK_CAPTURE(timed_loop, non_planar_64x64, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(timed_loop, planar_64x64, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
