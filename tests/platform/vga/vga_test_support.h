// Shared by the VGA and BIOS video tests: a fresh machine with the adapter,
// register programming as program code does it, and frame comparison that
// writes a PNG of a failing frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vga.h"

// A headless machine on a manual clock at 0, with the VGA reset (text mode).
void reset_machine_with_vga();
class VgaTest : public testing::Test {
protected:
    void SetUp() override { reset_machine_with_vga(); }
};

using RegisterPairs = std::vector<std::pair<uint8_t, uint8_t>>;  // index, value

void write_seq(uint8_t index, uint8_t value);   // one 16-bit output, index low
void write_crtc(uint8_t index, uint8_t value);
void write_gc(uint8_t index, uint8_t value);
void write_attr(uint8_t index, uint8_t value);  // resets the flip-flop first; display stays on
uint8_t read_crtc(uint8_t index);
void write_crtc_pairs(const RegisterPairs& pairs);

// Mode 13h, then the unchained set-up of a planar mode: Memory Mode 06h,
// Miscellaneous Output (when not 0), the CRT controller pairs with the
// protection lifted first, Map Mask 0Fh and the Offset register.
void program_planar_mode(uint8_t misc, const RegisterPairs& crtc, uint8_t offset);
// The planar 320x240 mode with a logical width of 320.
void program_planar_320x240();

// The frame the adapter shows now.
Frame render();

// Passes when frame is width x height with the expected palette indices; on
// a mismatch writes <name>.png (what was rendered) and names the first differing pixel.
testing::AssertionResult frame_matches(const Frame& frame, int width, int height,
                                       const std::vector<uint8_t>& expected, const std::string& name);
