// Small PNG files made in memory for the tests: indexed ones of any bit
// depth through the tools' own writer, and the kinds the tools refuse
// through libpng's simplified interface.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "indexed_png.h"

// A width x height picture of the given bit depth whose indices run through
// the whole palette (of 2^depth entries, at most 256) in a pattern that
// differs from row to row; alpha as given.
inline PngPicture patterned_picture(int bit_depth, uint32_t width, uint32_t height, std::vector<uint8_t> alpha = {}) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bit_depth = bit_depth;
    uint32_t colours = 1u << bit_depth;
    for (uint32_t i = 0; i < colours; ++i)
        picture.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5)});
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) picture.indices.push_back(uint8_t((x * 3 + y * 5 + x * y) % colours));
    picture.alpha = std::move(alpha);
    return picture;
}

inline std::vector<uint8_t> png_bytes(const PngPicture& picture) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!write_indexed_png(picture, bytes, error)) bytes.clear();
    return bytes;
}

// A PNG of the simplified interface's format (PNG_FORMAT_RGB, _RGBA, _GRAY...).
inline std::vector<uint8_t> direct_colour_png(uint32_t format, uint32_t width, uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image), 0x80);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) bytes.clear();
    bytes.resize(size);
    return bytes;
}
