// Text in the planar modes: BIOS fonts (bit 7 leftmost, drawn through
// BIT_REVERSE) and a registered user font (bit 0 leftmost).
#pragma once
#include <array>
#include <cstdint>

#include "far_ptr.h"

enum : int16_t { FONT_8X8 = 0, FONT_8X14 = 1, FONT_USER = 2 };

struct TextState {
    uint8_t text_ready;
    uint8_t font_height;
    uint8_t font_width;
    far_ptr font_glyphs;
    uint8_t font_first_char;
    const uint8_t* glyph_translation;  // BIT_REVERSE, or nullptr for the user font
    far_ptr rom_font_8x8;
    far_ptr rom_font_8x14;
    far_ptr user_glyphs;
    uint8_t user_font_height, user_font_width, user_first_char;
};
extern TextState planar_text;

extern const std::array<uint8_t, 256> BIT_REVERSE;

void text_init();
void select_font(int16_t font);
void register_user_font(far_ptr header);
int16_t draw_char(uint16_t ch, int16_t x, int16_t y, uint16_t page_offset, uint16_t colour);
void print_at(int16_t x, int16_t y, uint16_t page_offset, uint16_t colour, const char* format, ...);
// The formatting of print_at and print_at_opaque: at most 99 characters are kept.
constexpr int TEXT_BUFFER_SIZE = 100;
