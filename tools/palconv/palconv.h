// PALCONV: converts a palette file from one format to another.
#pragma once

// The whole program; returns its exit status (0 done, 1 error).
int palconv_main(int argc, char** argv);
