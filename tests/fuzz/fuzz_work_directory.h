// A fuzz target that runs a program which writes files works in a fresh
// directory of its own (in /dev/shm where there is one, for speed).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void enter_fuzz_work_directory() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/zov-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
}
