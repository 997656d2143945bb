// Runs an image on the emulated PC, as the viewer draws it, and reads back
// what it wrote: a non-planar image into mode 13h memory, a planar one into
// the planar 320x240 mode, each over a surface filled with one blank index.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_analysis.h"
#include "indexed_png.h"

struct RenderResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> pixels;           // width x height; the blank index where nothing was written
    std::array<Rgb8, 256> default_palette{};  // the mode's palette as the BIOS sets it
};

// analysis must be of the same bytes and say they are an image. The run has
// the machine's instruction budget and stop hook, so that no file can hang
// or end the program.
[[nodiscard]] RenderResult render_image(const uint8_t* image, size_t size, const ImageAnalysis& analysis, uint8_t blank);
