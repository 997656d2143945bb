// ZOVTEST: loads one non-planar precompiled image, draws it through blit_16
// at pseudo-random places in the linear 320x200 mode until a key is pressed,
// and reports blits per second.
#pragma once
#include <cstdint>

#include "far_ptr.h"

// The program's main routine, callable in-process (through run_program).
// Returns 0 after a report or a run of under one second, 1 after a message
// that ends the program. Ctrl+C or Ctrl+Break during the run ends the program
// at the next console-status call through exit_program(1): the exit list puts
// text mode and vector 0Dh back, and nothing is reported.
int zovtest_main(int argc, char** argv);

// The next place of an image: a random row first, then a random column. Rows
// leave room for the image's height; a height above 200 wraps that room in
// 16 bits, and the rows then spread over the whole 64 KB window.
struct Place {
    uint16_t x, y;
};
Place random_place(uint16_t image_height);

// One pass of the timed loop before its key test: one blit_16 of the image
// into the VGA window at the next random place.
void draw_at_random_place(far_ptr image, uint16_t image_height);

// Whole seconds between two BIOS tick counts, a count that passes midnight
// taking one day of ticks on.
int32_t elapsed_seconds(uint32_t start_ticks, uint32_t end_ticks);
