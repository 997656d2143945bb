// Screenshots of the VGA screen: indexed PNG files that keep the 256-colour
// palette, at the mode's own resolution, with a pHYs chunk giving the pixel
// aspect so that viewers can show them as the monitor did.
#pragma once
#include <cstdint>
#include <string>

#include "vga.h"

struct ScreenshotResult {
    bool ok = false;
    std::string name;   // the file written
    std::string error;  // why not, naming the file
};

// Writes frame to path.
[[nodiscard]] ScreenshotResult screenshot_write(const Frame& frame, const std::string& path);
// Writes frame to the first free name zov0001.png, zov0002.png, ... in directory.
[[nodiscard]] ScreenshotResult screenshot_save(const Frame& frame, const std::string& directory = ".");

// pHYs pixels per unit for a pixel pixel_aspect times as tall as it is wide:
// the smallest whole numbers x / y close to pixel_aspect (1.2 -> 6 : 5).
struct PixelsPerUnit {
    uint32_t x, y;
};
PixelsPerUnit pixels_per_unit(double pixel_aspect);
