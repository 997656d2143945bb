// Plane separation: reorders an icon so that the pixels of each VGA plane lie
// together, in the order the code generator consumes them.
#pragma once
#include <cstdint>

// Over the icon as one flat array: block k of the result holds every fourth
// pixel starting at index k (k = 0..3). For a width that is a multiple of 4,
// block k is columns k, k+4, k+8, ... of every row, row after row.
// Without memory for the work buffer it prints
// "Could not allocate %li bytes for plane separation" and leaves the pixels.
void separate_planes(uint8_t* pixels, int64_t width, int64_t height);
