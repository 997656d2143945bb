// Small fixtures for the viewer's tests: icons, images built from them with
// byte stores only (independent of the compiler), files, in-process runs and
// the screen an icon's copies should leave.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "memory.h"
#include "temp_directory.h"
#include "test_machine.h"
#include "vga.h"

struct Icon {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row-major; 0 is transparent
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// A w x h icon with a pattern of colours and transparent holes.
Icon patterned_icon(int width, int height);

std::vector<uint8_t> linear_image(const Icon& icon);
std::vector<uint8_t> planar_image(const Icon& icon);
// An image file of exactly `size` bytes (a multiple of 4, at least 16) whose
// only store puts `colour` at its top-left pixel; NOPs fill the rest.
std::vector<uint8_t> padded_image(uint32_t size, uint8_t colour);
// Just the trailer behind a far return: an image of the given size that draws nothing.
std::vector<uint8_t> empty_image(uint16_t width, uint16_t height, bool planar);

// The manual clock's step at every service point in the viewer's tests
// (reset_test_machine(0, VIEWER_PIT_PER_SERVICE_POINT)).
constexpr uint32_t VIEWER_PIT_PER_SERVICE_POINT = 64;

struct ViewerOutput {
    int status;
    std::string out, err;
};
// zovshow_main in-process with argv = {"zovshow", args...}; argv[1] can be
// read back (the report upper-cases it) through argv_after.
ViewerOutput run_zovshow(const std::vector<std::string>& args, std::string* first_argument_after = nullptr);

std::string banner();

// The screen ZOVSHOW should show: its two text lines in the BIOS 8x8 font and
// the icon's copies at the positions, drawn in order over colour 0.
std::vector<uint8_t> expected_screen(int display_width, int display_height, const Icon& icon, bool planar,
                                     const std::vector<std::pair<int, int>>& positions);
// Writes a PNG of a frame that did not match, and says where.
std::string save_frame_png(const std::string& name, const Frame& frame);
