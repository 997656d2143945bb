// The video ROM's character fonts, generated at build time from PC console
// fonts (see README.md): 256 glyphs each, one byte per row from the top,
// bit 7 the leftmost pixel.
#pragma once
#include <cstdint>

constexpr int ROM_FONT_GLYPHS = 256;
extern const uint8_t ROM_FONT_8X8[ROM_FONT_GLYPHS * 8];
extern const uint8_t ROM_FONT_8X14[ROM_FONT_GLYPHS * 14];
