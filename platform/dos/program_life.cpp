// The life of a program: main runs between a fresh exit list and the
// running of that list; exit_program runs it too before the process ends.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dos.h"
#include "dos_services.h"

namespace {

std::vector<void (*)()> exit_routines;

void run_exit_routines() {
    // Each routine leaves the list before it runs, so one that ends the
    // program itself does not run twice.
    while (!exit_routines.empty()) {
        void (*routine)() = exit_routines.back();
        exit_routines.pop_back();
        routine();
    }
}

}  // namespace

int run_program(int (*main_routine)(int argc, char** argv), int argc, char** argv) {
    exit_routines.clear();
    dos_catch_break_signal();
    int status = main_routine(argc, argv);
    run_exit_routines();
    std::fflush(stdout);
    return status;
}

void program_atexit(void (*routine)()) { exit_routines.push_back(routine); }

void exit_program(int status) {
    run_exit_routines();
    std::fflush(stdout);
    std::exit(status);
}
