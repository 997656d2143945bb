// The hosts themselves on random files, as a user would give them: ZOVSHOW
// with a zovfile (and a palfile), ZOVTEST with a zovfile. Each run loads,
// checks and (when the file passes) draws it on a headless machine whose
// keyboard presses Escape as the timed loop starts; a stop inside the image
// ends that run only. The call budget is guest time as in the programs, only
// smaller.
//
//   input: program (1 byte) split (2 bytes) file bytes...
//          ZOVSHOW with a palfile takes the first `split` bytes as the
//          zovfile and the rest as the palfile.
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "clock.h"
#include "cpu.h"
#include "dos.h"
#include "fuzz_work_directory.h"
#include "keyboard_controller.h"
#include "machine.h"
#include "service_snoop.h"
#include "zovshow.h"
#include "zovtest.h"

namespace {

constexpr size_t HEADER_BYTES = 3;
constexpr uint64_t FUZZ_CALL_BUDGET = 50'000;  // 5 ms of guest time
constexpr uint32_t PIT_PER_SERVICE_POINT = 4096;
constexpr uint8_t ESCAPE = 0x01;

// A stop (a fault, a loop, the image ending the program) ends the program
// there, as it would end the process: the run unwinds to the harness.
struct ProgramStopped {};
void end_the_run(int, const char*) { throw ProgramStopped{}; }

// Both programs read the BIOS clock as their loop starts: Escape follows,
// and stays down, however many service points an image makes in one blit.
void press_escape_when_the_loop_starts(CpuState&) {
    if (TimeSnoop::calls != 1) return;
    keyboard_script({{clock_now() + PIT_HZ / 100, ESCAPE}});
}

void write_file(const std::string& name, const uint8_t* bytes, size_t length) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) std::abort();
    if (length != 0 && std::fwrite(bytes, 1, length, file) != length) std::abort();
    std::fclose(file);
}

// A program's life as the program has it (its exit list). The program takes
// SIGINT as a break for its run, once; one that came is passed on to the
// fuzzer, which then ends as it does on Ctrl+C.
void run(int (*main_routine)(int, char**), std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    struct sigaction fuzzer_sigint {};
    sigaction(SIGINT, nullptr, &fuzzer_sigint);
    try {
        run_program(main_routine, int(words.size()), argv.data());
    } catch (const ProgramStopped&) {
    }
    struct sigaction program_sigint {};
    sigaction(SIGINT, &fuzzer_sigint, &program_sigint);
    if (program_sigint.sa_handler == SIG_DFL) raise(SIGINT);  // the program's handler took one and reset
}

}  // namespace

// Works in a directory of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_fuzz_work_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    const uint8_t program = data[0] % 3;
    const size_t split = size_t(data[1] | (data[2] << 8));
    const uint8_t* file = data + HEADER_BYTES;
    const size_t length = size - HEADER_BYTES;

    MachineOptions machine;
    machine.headless = true;
    machine.manual_clock = true;
    machine.pit_per_service_point = PIT_PER_SERVICE_POINT;
    machine_reset(machine);
    machine_set_stop_hook(end_the_run);
    cpu_set_call_budget(FUZZ_CALL_BUDGET);
    TimeSnoop::install();
    TimeSnoop::before = press_escape_when_the_loop_starts;

    switch (program) {
    case 0:
        write_file("A.ZOV", file, length);
        run(zovshow_main, {"zovshow", "A.ZOV"});
        break;
    case 1: {
        size_t zov_length = split < length ? split : length;
        write_file("A.ZOV", file, zov_length);
        write_file("A.PAL", file + zov_length, length - zov_length);
        run(zovshow_main, {"zovshow", "A.ZOV", "A.PAL"});
        break;
    }
    default:
        write_file("A.ZOV", file, length);
        run(zovtest_main, {"zovtest", "A.ZOV"});
        break;
    }
    machine_set_stop_hook(nullptr);
    return 0;
}
