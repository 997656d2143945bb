// x86conform: runs the processor conformance cases under one or more
// directories against the interpreter. Exit status 0 only when all pass.
#include <cstdio>
#include <string>
#include <vector>

#include "conform_run.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s directory...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> directories(argv + 1, argv + argc);
    long failed = run_conformance(directories, stdout);
    return failed == 0 ? 0 : 1;
}
