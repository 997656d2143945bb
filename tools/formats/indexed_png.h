// Indexed (palette) PNG files, read from and written to byte buffers. The
// pixel values stay the palette indices the file holds: nothing is
// converted, quantised or reordered.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb8 {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(Rgb8, Rgb8) = default;
};

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 8;               // 1, 2, 4 or 8 bits per index in the file
    std::vector<uint8_t> indices;    // width x height, row-major, one index per byte
    std::vector<Rgb8> palette;       // 1 to 256 entries, in file order
    std::vector<uint8_t> alpha;      // the tRNS entries: alpha of palette entries 0.., the rest opaque
    bool interlaced = false;         // Adam7, as some editors save
};

struct PngLimits {
    uint32_t max_width = 65535;
    uint32_t max_height = 65535;
};

enum class PngProblem { none, empty, not_png, not_indexed, too_wide, too_high, too_large, damaged };

struct PngReadResult {
    bool ok = false;
    PngPicture picture;
    PngProblem problem = PngProblem::none;
    uint32_t width = 0, height = 0;  // from the header, once it has been read
    std::string error;               // what is wrong with the bytes, for a message after the file's name
};

// Reads an indexed PNG of 1, 2, 4 or 8 bits per pixel. Greyscale and RGB(A)
// files, files over the limits, and damaged or truncated files are refused.
[[nodiscard]] PngReadResult read_indexed_png(const uint8_t* data, size_t size, const PngLimits& limits = {});

// True when the bytes begin with the PNG signature.
bool has_png_signature(const uint8_t* data, size_t size);

// Writes picture as an indexed PNG of its bit depth (each index must fit it),
// with a tRNS chunk when alpha is not empty. Returns false with error set when
// the picture is inconsistent or libpng fails.
[[nodiscard]] bool write_indexed_png(const PngPicture& picture, std::vector<uint8_t>& png, std::string& error);

// The palette index of the one fully transparent entry when there is exactly
// one, else -1.
int single_transparent_index(const PngPicture& picture);
