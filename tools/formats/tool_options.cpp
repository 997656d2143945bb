#include "tool_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit_release.h"

ToolHelpOrVersion tool_help_or_version(int argc, char** argv, const char* program_name, void (*show_usage)()) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0) {
            show_usage();
            return {true, 0};
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s %s\n", program_name, TOOLKIT_VERSION, TOOLKIT_RELEASE_DATE);
            return {true, 0};
        }
    }
    return {};
}

std::optional<long> parse_whole_number(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}
