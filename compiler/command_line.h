// ZOV's command line: banner, usage text, options and the iconspec.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* ZOV_PROGRAM_NAME = "ZOV";

constexpr int16_t DEFAULT_INSTRUCTION_SIZE = 32;
constexpr uint8_t DEFAULT_MASK_VALUE = 0;
constexpr int16_t DEFAULT_PLANE_MODE = 1;
constexpr long MIN_ICON_WIDTH = 1;
constexpr long MAX_ICON_WIDTH = 256;

// Fixed by the end of parsing and the same for every file of the run.
struct RunSettings {
    int16_t instruction_size = DEFAULT_INSTRUCTION_SIZE;  // -I: 8, 16 or 32
    uint8_t mask_value = DEFAULT_MASK_VALUE;              // -M: the transparent pixel value
    int16_t plane_mode = DEFAULT_PLANE_MODE;              // -P: 1 or 4
    int32_t width = 0;                                    // -W; 0: each file takes the square root of its size
    std::string iconspec;
};

// ZOVSHOW has a show_banner too: each program's lives in its namespace.
namespace zov {
void show_banner();
}
void show_usage();

// The number at the start of text by atoi's rules (leading white space, an
// optional sign, digits up to the first other character; none gives 0), but
// not cut to 16 bits: a value too large for 16 bits stays too large, so the
// range checks see it. Very long digit strings saturate.
long parse_number(const char* text);

// Reads the arguments left to right (argv[0] is the program path). On a
// faulty command line it prints the usage text or the option's message and
// returns false: the run ends. "--" ends the options, so that a file whose
// name begins with "-" can be named.
[[nodiscard]] bool parse_arguments(int argc, char** argv, RunSettings& settings);
