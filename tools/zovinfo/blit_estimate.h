// The cost of one blit on an 80386DX and an 80486DX, from the processors'
// published clock counts, and separately the cost of its video writes on an
// ISA VGA card at a stated number of processor clocks per write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image_analysis.h"

struct EstimateSettings {
    uint32_t x = 0;              // the blit's x: x mod 4 sets the alignment of every store (planar: x / 4 mod 4, and x mod 4 the first plane)
    uint32_t write_clocks = 24;  // processor clocks at 33 MHz per 16-bit write on the ISA bus
};

constexpr double ESTIMATE_MHZ = 33.0;

struct ProcessorEstimate {
    const char* name;
    uint64_t clocks = 0;            // the instructions, with zero-wait memory
    uint32_t crossing_stores = 0;   // stores that cross a 4-byte boundary
};

struct BlitEstimate {
    bool ok = false;
    std::string error;
    uint32_t instructions = 0;      // executed, from the first byte to the far return
    uint32_t stores = 0;
    uint32_t video_writes = 0;      // 16-bit bus writes the stores make
    ProcessorEstimate processors[2] = {{"80386DX"}, {"80486DX"}};
};

// Follows the code the image executes at x (the planar plane headers take
// their jump or not by the start plane x mod 4).
[[nodiscard]] BlitEstimate estimate_blit(const uint8_t* image, size_t size, const ImageAnalysis& analysis,
                                         const EstimateSettings& settings);

// The assumptions behind the figures, one line each, to print with them.
std::vector<std::string> estimate_assumptions(const EstimateSettings& settings);
