// x86conform: runs the processor conformance cases under one or more
// directories against the interpreter. Exit status 0 only when all pass.
#include <cstdio>
#include <string>
#include <vector>

#include "conform_run.h"
#include "help_and_version.h"

namespace {

void show_usage() {
    std::printf("Usage: X86CONFORM directory...\n");
    std::printf("\n");
    std::printf("directory  - searched for case files (*.txt.gz), each case one instruction with\n");
    std::printf("             the processor's state before and after it\n");
    std::printf("\n");
    std::printf("Runs every case against the emulated processor and prints one line per form and\n");
    std::printf("the total. The exit status is 0 only when every case passes.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (HelpOrVersion answer = handles_help_or_version(argc, argv, "X86CONFORM", show_usage); answer.handled)
        return answer.exit_status;
    // Status 2 marks a wrong command line, apart from the 1 that a run with failures returns.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s directory...\n", argv[0]);
        return 2;
    }
    // Every argument after the program name is taken as a directory; argc is at least 2 here, so
    // the list is not empty.
    std::vector<std::string> directories(argv + 1, argv + argc);
    long failed = run_conformance(directories, stdout);
    // Only an exact 0 succeeds: a count of failed cases gives 1, and so does -1, when no case file
    // could be read.
    return failed == 0 ? 0 : 1;
}
