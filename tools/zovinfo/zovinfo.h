// ZOVINFO: a look inside .ZOV files: what each holds, a listing of its code,
// the picture it draws on the emulated PC, and its cost on a 386 and a 486.
#pragma once

// The whole program; returns its exit status (0 done, 1 a file was not an
// image or an output could not be written).
int zovinfo_main(int argc, char** argv);
