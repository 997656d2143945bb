/*
 * Turns the command line into the RunSettings that the batch driver works from, and prints the
 * usage text. parse_arguments walks the arguments in order, handing options to apply_option, which
 * reads their number through parse_number and stores it once it is in range. Settings are filled
 * in as the walk goes, so after a false return they may be partly changed. Whatever ends the walk
 * early has already printed its message or the usage text.
 */
#include "command_line.h"

#include <cctype>
#include <cstdio>

#include "toolkit_release.h"

namespace {

constexpr const char* NOTICE = "sprite compiler: icons into precompiled 256-colour VGA images";

constexpr long PARSE_LIMIT = 1000000000L;  // beyond every option's range

// Applies one option; false (after its message) when the run ends.
bool apply_option(const char* argument, RunSettings& settings) {
    // Text after the number is ignored, so -I16x means 16.
    long value = parse_number(argument + 2);
    switch (argument[1]) {
        case 'I':
        case 'i':
            if (value != 8 && value != 16 && value != 32) {
                std::printf("instruction size must be 8,16 or 32 bits\n");
                return false;
            }
            settings.instruction_size = int16_t(value);
            return true;
        case 'M':
        case 'm':
            // Tested while still a long: narrowed first, 256 would become mask 0. A bare -M parses
            // as 0 and is accepted.
            if (value < 0 || value > 255) {
                std::printf("iconmask must be %d-%d\n", 0, 255);
                return false;
            }
            settings.mask_value = uint8_t(value);
            return true;
        case 'P':
        case 'p':
            if (value != 1 && value != 4) {
                std::printf("number of video planes must be %u or %u\n", 1u, 4u);
                return false;
            }
            settings.plane_mode = int16_t(value);
            return true;
        case 'W':
        case 'w':
            // Whether the width divides a file's size is left to compile_file, which knows that
            // size.
            if (value < MIN_ICON_WIDTH || value > MAX_ICON_WIDTH) {
                std::printf("iconwidth must be %li-%li\n", MIN_ICON_WIDTH, MAX_ICON_WIDTH);
                return false;
            }
            settings.width = int32_t(value);
            return true;
        default:  // an unknown letter, or a lone "-"
            show_usage();
            return false;
    }
}

}  // namespace

void zov::show_banner() { print_banner(ZOV_PROGRAM_NAME, NOTICE); }

void show_usage() {
    std::printf("\n");
    std::printf("Usage: ZOV iconspec [options] \n");
    std::printf("\n");
    std::printf("iconspec - specification of file(s) to be precompiled \n");
    std::printf("[options]:\n");
    std::printf("-In      - instruction size of 8,16,32 bit (default=%u) \n", unsigned(DEFAULT_INSTRUCTION_SIZE));
    std::printf("-Mn      - mask value of %u-%u (default=%u) \n", 0u, 255u, unsigned(DEFAULT_MASK_VALUE));
    std::printf("-Pn      - plane mode of %u or %u (default=%u) \n", 1u, 4u, unsigned(DEFAULT_PLANE_MODE));
    std::printf("-Wn      - width of icon %li-%li (default=squareroot of iconfile size)\n", MIN_ICON_WIDTH,
                MAX_ICON_WIDTH);
    std::printf("\n");
    std::printf("If -Wn is specified then it must divide evenly into iconfile size\n");
    std::printf("-P4 zov's must use video memory A0000-AFFFF as destination address \n");
}

// Gives 0 when no digit follows the optional blanks and single sign.
long parse_number(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    // Digits past the limit are consumed but dropped: 12345678901 stops at 1234567890.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < PARSE_LIMIT) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// Options may stand before or after the iconspec, and a repeated option overrides the earlier one.
bool parse_arguments(int argc, char** argv, RunSettings& settings) {
    bool have_iconspec = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && argument[0] == '-') {
            // Only the first "--" is a separator; after it, names starting with "-" can be the
            // iconspec.
            if (argument[1] == '-' && argument[2] == '\0') {
                options_ended = true;
                continue;
            }
            if (!apply_option(argument, settings)) return false;
            continue;
        }
        if (have_iconspec) {
            show_usage();
            return false;
        }
        settings.iconspec = argument;
        // A flag rather than a test for an empty string, so an empty argument also counts as the
        // one iconspec.
        have_iconspec = true;
    }
    if (!have_iconspec) {
        show_usage();
        return false;
    }
    return true;
}
