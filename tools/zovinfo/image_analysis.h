// What a .ZOV file holds: its kind and size, its stores by width, the pixels
// they write, and whether ZOV would write exactly these bytes for those
// pixels (decode, rebuild with the code generator, compare).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StoreCounts {
    uint32_t byte_short = 0, byte_long = 0;    // C6 45 (4 bytes), C6 85 (5 bytes)
    uint32_t word = 0;                          // C7 85 (6 bytes)
    uint32_t dword_short = 0, dword_long = 0;  // 66 C7 45 (8 bytes), 66 C7 85 (9 bytes)
};

struct ImageAnalysis {
    bool is_image = false;   // every byte before the trailer is a sequence of the format
    std::string problem;     // why not: "is empty", "is a PNG file, ...", "unknown bytes at offset ..."
    uint32_t size = 0;
    bool planar = false;
    uint16_t width = 0, height = 0;  // the trailer
    uint32_t far_return_offset = 0;
    uint32_t planes = 0;             // planes whose header was met (1 for a non-planar image)
    StoreCounts stores;
    uint32_t row_steps = 0;
    uint32_t pixel_stores = 0;       // pixels the stores write, counted per store byte
    uint32_t opaque_pixels = 0;      // distinct pixels of the width x height icon written
    std::vector<std::string> notes;  // the ways the code and the trailer disagree

    // The icon as the stores draw it, when it is small enough to hold.
    bool decoded = false;
    std::vector<uint8_t> pixels;     // width x height, row-major
    std::vector<uint8_t> written;    // 1 where a store wrote the pixel
    std::array<bool, 256> value_stored{};

    // The rebuild: ZOV's output for the decoded pixels, compared with the file.
    bool rebuilt = false;            // a rebuild was possible
    bool exact = false;
    int16_t instruction_size = 32;   // of the matching rebuild, or of the one compared
    uint8_t mask_value = 0;          // the value the rebuild took as transparent (one the image never stores)
    std::string rebuild_note;        // why not rebuilt, or where the bytes differ
};

[[nodiscard]] ImageAnalysis analyse_image(const uint8_t* data, size_t size);

// The lowest value no store of the image writes, or -1 when every value is stored.
int unused_value(const ImageAnalysis& analysis);
