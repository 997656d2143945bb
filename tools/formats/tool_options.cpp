/*
 * Parses numbers and option values strictly for command lines, refusing trailing text instead of
 * ignoring it.
 */
#include "tool_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::optional<long> parse_whole_number(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    // strtol reports overflow only through errno and does not clear it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

bool option_value(int argc, char** argv, int& i, const char* option, std::string& value) {
    const char* arg = argv[i];
    size_t n = std::strlen(option);
    bool long_option = option[1] == '-';
    if (std::strncmp(arg, option, n) != 0) return false;
    // For "--from", "--from=vga" gives "vga", while "--fromage" falls through to false.
    if (arg[n] == '=' && long_option) value = arg + n + 1;
    else if (arg[n] != '\0' && !long_option) value = arg + n;
    else if (arg[n] == '\0' && i + 1 < argc) value = argv[++i];
    else if (arg[n] == '\0') value.clear();
    else return false;
    return true;
}
