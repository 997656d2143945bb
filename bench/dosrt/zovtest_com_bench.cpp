// ZOVTEST.COM (the NASM build on zovrt.asm, every instruction interpreted)
// against zovtest (the C++ entries, only the image interpreted) on the
// emulated PC with the real clock: each draws an opaque 32 x 32 image until a
// key scripted two seconds on, and reports its own blits per second. The
// two take turns, three runs each, in one process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "clock.h"
#include "com_program.h"
#include "dos.h"
#include "image_builder.h"
#include "keyboard_controller.h"
#include "machine.h"
#include "temp_directory.h"
#include "zovtest.h"

namespace {

constexpr uint64_t RUN_PIT = 2ull * PIT_HZ;
constexpr uint8_t SCAN_ENTER = 0x1C;

// One run from a fresh machine: the figure the program printed.
double reported_rate(bool com, const std::string& image) {
    machine_reset({.headless = true});
    uint64_t key_at = clock_now() + RUN_PIT;
    keyboard_script({{key_at, SCAN_ENTER}, {key_at, SCAN_ENTER | 0x80}});
    std::string name = image;
    std::FILE* out = std::tmpfile();
    std::fflush(stdout);
    int saved = dup(fileno(stdout));
    dup2(fileno(out), fileno(stdout));
    if (com) {
        run_com_program(std::string(ZOV_BIN_DIR) + "/ZOVTEST.COM", " " + image);
    } else {
        char program[] = "zovtest";
        char* argv[] = {program, name.data(), nullptr};
        run_program(zovtest_main, 2, argv);
    }
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::rewind(out);
    long rate = 0;
    if (std::fscanf(out, "%ld", &rate) != 1) rate = 0;
    std::fclose(out);
    return double(rate);
}

void BM_zovtest_com_against_zovtest(benchmark::State& state) {
    TempDirectory dir;
    std::string image = dir.file("BALL.ZOV", icon_image(opaque_pixels(32, 32), 32, 32));
    double com_total = 0, cpp_total = 0;
    int runs = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round, ++runs) {
            cpp_total += reported_rate(false, image);
            com_total += reported_rate(true, image);
        }
    }
    state.counters["zovtest_blits_per_second"] = cpp_total / runs;
    state.counters["zovtest_com_blits_per_second"] = com_total / runs;
    state.counters["com_per_zovtest"] = com_total / cpp_total;
}
BENCHMARK(BM_zovtest_com_against_zovtest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
