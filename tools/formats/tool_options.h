// What the sprite tools share on their command lines.
#pragma once
#include <optional>
#include <string>

struct ToolHelpOrVersion {
    bool handled = false;  // true: the program prints nothing more and returns exit_status
    int exit_status = 0;
};

// "--help", "-h" or "/?" print show_usage's text; "--version" prints the
// program name, the toolkit version and its release date. Both exit 0.
ToolHelpOrVersion tool_help_or_version(int argc, char** argv, const char* program_name, void (*show_usage)());

// The whole of text as a number in [low, high], or nothing.
std::optional<long> parse_whole_number(const std::string& text, long low, long high);
