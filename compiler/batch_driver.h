// ZOV's batch driver: finds the iconfiles of the iconspec and compiles each
// into a .ZOV file in the current directory.
#pragma once
#include <string>

// The whole ZOV program; returns its exit status: 0 when every matching file
// was compiled, 1 when the run ended early or skipped a file.
int zov_main(int argc, char** argv);

// The length of the named file, or -1 after a perror line with program_path
// when it cannot be opened or is not a regular file.
namespace zov {
long file_length(const char* program_path, const char* name);
}

// The working name with its last three characters replaced by "ZOV" (a UTF-8
// sequence counts as one character); a name of fewer than three characters
// gets ".ZOV" appended instead.
std::string output_name(const std::string& working_name);
