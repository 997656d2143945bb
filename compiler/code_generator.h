// The sprite code generator: one icon in, one precompiled image out.
#pragma once
#include <cstdint>

// Compiles width x height pixels (row-major, one palette index each) into an
// image at output, which must hold MAX_IMAGE_SIZE bytes. Every pixel that
// differs from mask_value gets an immediate store no wider than
// instruction_size bits (8, 16 or 32); plane_mode 4 gives a planar image and
// reorders the pixels in place first, any other value a non-planar image.
//
// Returns the full image size, trailer included. A size above MAX_IMAGE_SIZE
// means the image did not fit: only its first MAX_IMAGE_SIZE bytes were
// written, and nothing past the buffer.
int64_t compile_icon(uint8_t* output, uint8_t* pixels, int64_t width, int64_t height,
                     uint8_t mask_value, int16_t plane_mode, int16_t instruction_size);

// The most rows an icon can have and still compile, whatever its width and
// pixels: every row after the first costs at least its row step (a planar
// icon pays it once per plane, behind the prologue and plane headers), then
// come the far return, padding and trailer.
int64_t max_icon_height(int16_t plane_mode);
