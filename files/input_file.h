// Input files as the programs open them: regular files only, and never a
// wait for a writer that may not come (a FIFO, a terminal, a device).
#pragma once
#include <cstdint>
#include <cstdio>

// Opens path for binary reading; null with errno set when it cannot be
// opened or is not a regular file: EISDIR for a directory, ESPIPE ("Illegal
// seek": its length cannot be taken) for a FIFO, socket or device.
std::FILE* open_input_file(const char* path);

// The length in bytes of the regular file at path; -1 with errno set as
// open_input_file sets it.
int64_t input_file_length(const char* path);
