// The release that every program of the toolkit names in its banner.
#pragma once
#include <cstdio>

#include "toolkit_version.h"

// The banner line each program prints first: name, release and what it does.
inline void print_banner(const char* program_name, const char* notice) {
    std::printf("\n%s %s %s %s\n", program_name, TOOLKIT_VERSION, TOOLKIT_RELEASE_DATE, notice);
}
