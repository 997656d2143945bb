// PNG2ICN: an indexed PNG in, ZOV's iconfile (the PNG's indices, one byte
// each) and a 256-colour palfile out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "palette_formats.h"

struct IconFromPng {
    bool ok = false;
    std::string error;            // for a message after the file's name
    uint32_t width = 0, height = 0;
    int bit_depth = 0;
    size_t png_colours = 0;       // entries of the PNG's palette
    bool several_transparent = false;  // more than one fully transparent entry: index 0 was taken
    int png_transparent = 0;      // the PNG's transparent index before any remapping
    uint8_t mask_value = 0;       // the transparent index of the iconfile: the value to give zov -M
    std::vector<uint8_t> pixels;  // width x height indices
    Palette palette;              // 256 entries, those past the PNG's palette black
};

// The icon of an indexed PNG of 1, 2, 4 or 8 bits per pixel. The transparent
// index is the PNG's one fully transparent palette entry, else 0; with
// mask_value it is swapped with that index in the pixels and the palette.
[[nodiscard]] IconFromPng icon_from_png(const uint8_t* png, size_t size, std::optional<uint8_t> mask_value);

// The whole program; returns its exit status (0 done, 1 error).
int png2icn_main(int argc, char** argv);
