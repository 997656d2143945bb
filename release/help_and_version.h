// --help and --version, answered the same way by every program of the toolkit.
#pragma once

struct HelpOrVersion {
    bool handled = false;  // true: the program prints nothing more and returns exit_status
    int exit_status = 0;   // 0, or 1 when standard output could not take the text
};

// Call first thing in main. Looks at the arguments before a "--": the first
// "--help", "-h" or "/?" prints show_usage's text and the lines for these two
// options on standard output; the first "--version" prints
// "<program_name> <version> <release date>". Without either nothing is printed
// and handled is false.
HelpOrVersion handles_help_or_version(int argc, char** argv, const char* program_name, void (*show_usage)());
