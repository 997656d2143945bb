/*
 * Draws text on the planes from BIOS or user fonts of one byte per glyph row. text_init asks the
 * BIOS for its font addresses, select_font copies one font's address and metrics into the current
 * fields of planar_text, and draw_char and print_at read only those. Glyph bits become Map Mask
 * values, so the background stays as it was. A planar mode must be set first, since draw_char
 * takes its row pitch from planar_screen.
 */
#include "planar_text.h"

#include <cstdarg>
#include <cstdio>

#include "dos.h"
#include "planar_mode.h"
#include "planar_ports.h"

using namespace planar_io;

TextState planar_text;

namespace {

// Mirrors the bits of every byte value: 16h (0001 0110) becomes 68h (0110 1000).
constexpr std::array<uint8_t, 256> make_bit_reverse() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1 << bit)) reversed |= uint8_t(0x80 >> bit);
        table[i] = reversed;
    }
    return table;
}

constexpr uint8_t FONT_INFO_8X14 = 2;  // BH of int 10h AX=1130h
constexpr uint8_t FONT_INFO_8X8 = 3;   // codes 0-127

far_ptr bios_font_address(uint8_t which) {
    REGPACK regs{};
    regs.r_ax = 0x1130;
    regs.r_bx = uint16_t(which << 8);
    intr(0x10, &regs);
    return MK_FP(regs.r_es, regs.r_bp);
}

// Cuts its argument to four bits, so draw_char can pass the shifted glyph row unmasked.
void set_map_mask(unsigned planes) { outpw(SEQ_INDEX, register_word(MAP_MASK_INDEX, uint8_t(planes & 0x0F))); }

}  // namespace

const std::array<uint8_t, 256> BIT_REVERSE = make_bit_reverse();

void text_init() {
    planar_text.text_ready = 1;
    planar_text.rom_font_8x8 = bios_font_address(FONT_INFO_8X8);
    planar_text.font_glyphs = planar_text.rom_font_8x8;
    planar_text.rom_font_8x14 = bios_font_address(FONT_INFO_8X14);
    // Comes last because it copies the ROM font addresses stored above.
    select_font(FONT_8X8);
}

void select_font(int16_t font) {
    if (font == FONT_USER) {
        planar_text.font_glyphs = planar_text.user_glyphs;
        planar_text.font_height = planar_text.user_font_height;
        planar_text.font_width = planar_text.user_font_width;
        planar_text.font_first_char = planar_text.user_first_char;
        // User glyphs are used as stored, with bit 0 leftmost; BIOS glyphs have bit 7 leftmost and
        // need the mirror table.
        planar_text.glyph_translation = nullptr;
        return;
    }
    bool tall = font == FONT_8X14;
    planar_text.font_glyphs = tall ? planar_text.rom_font_8x14 : planar_text.rom_font_8x8;
    planar_text.font_height = tall ? 14 : 8;
    planar_text.font_width = 8;
    planar_text.font_first_char = 0;
    planar_text.glyph_translation = BIT_REVERSE.data();
}

// The header holds the first character at byte 0, the height at 2, the width at 3 and the glyphs
// from 4. The font takes effect only at the next select_font(FONT_USER).
void register_user_font(far_ptr header) {
    planar_text.user_glyphs = MK_FP(header.segment, uint16_t(header.offset + 4));
    planar_text.user_first_char = peekb(header);
    planar_text.user_font_height = peekb(header.segment, uint16_t(header.offset + 2));
    planar_text.user_font_width = peekb(header.segment, uint16_t(header.offset + 3));
}

int16_t draw_char(uint16_t ch, int16_t x, int16_t y, uint16_t page_offset, uint16_t colour) {
    uint16_t destination = uint16_t(page_offset + y * planar_screen.row_bytes + uint16_t(x) / 4);
    unsigned shift = uint16_t(x) % 4;
    uint8_t glyph_index = uint8_t(uint8_t(ch) - planar_text.font_first_char);
    // With height 8 and first character 20h, 'A' (41h) has index 33 and starts at byte 264.
    uint16_t glyph = uint16_t(planar_text.font_glyphs.offset + planar_text.font_height * glyph_index);

    for (unsigned row = 0; row < planar_text.font_height; ++row) {
        uint8_t bits = peekb(planar_text.font_glyphs.segment, uint16_t(glyph + row));
        if (planar_text.glyph_translation) bits = planar_text.glyph_translation[bits];
        // Bit j of the shifted row is plane j mod 4 of byte column j / 4 from the destination.
        unsigned spread = unsigned(bits) << shift;
        // Eight bits shifted by at most 3 fit in three columns. Bits 81h with shift 2 spread to
        // 204h: masks 4, 0 and 2, and a mask of 0 writes nothing.
        for (unsigned column = 0; column < 3; ++column) {
            set_map_mask(spread >> (4 * column));
            pokeb(VIDEO_SEGMENT, uint16_t(destination + column), uint8_t(colour));
        }
        destination = uint16_t(destination + planar_screen.row_bytes);
    }
    return planar_text.font_width;
}

void print_at(int16_t x, int16_t y, uint16_t page_offset, uint16_t colour, const char* format, ...) {
    char buffer[TEXT_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);  // cut at 99 characters
    va_end(arguments);
    // Every byte is drawn as a glyph, line breaks included, and x advances without wrapping to a
    // new line.
    for (const char* c = buffer; *c != 0; ++c) {
        draw_char(uint8_t(*c), x, y, page_offset, colour);
        x = int16_t(x + planar_text.font_width);
    }
}
