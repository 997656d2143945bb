#include "planar_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bios.h"
#include "dos.h"
#include "machine.h"
#include "planar_mode.h"
#include "test_machine.h"
#include "vga.h"

namespace {

constexpr uint8_t BACKGROUND = 5;
constexpr uint8_t INK = 7;

class PlanarTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_machine();
        planar_text = TextState{};
        planar_set_mode(1, 320);
        text_init();
        std::memset(vga.plane_memory, BACKGROUND, sizeof vga.plane_memory);
    }

    static uint8_t pixel(int x, int y) { return vga_plane(x % 4, uint16_t(y * planar_screen.row_bytes + x / 4)); }

    // Every pixel of the 320 x 240 page: INK where the glyph rows put a bit, else BACKGROUND.
    // bit_of(column, row) tells whether a glyph pixel lies at (column, row) of the screen.
    template <typename BitOf>
    static void expect_screen(BitOf bit_of) {
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t expected = bit_of(x, y) ? INK : BACKGROUND;
                if (pixel(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(pixel(x, y)) << ", expected " << int(expected);
            }
        EXPECT_EQ(wrong, 0);
    }

    // A user font in the far heap: header (first code, reserved, height, width), then the glyphs.
    static far_ptr make_user_font(uint8_t first, uint8_t height, uint8_t width, const std::vector<uint8_t>& glyphs) {
        far_ptr block = farmalloc(4 + glyphs.size());
        const uint8_t header[4] = {first, 0xEE, height, width};
        for (int i = 0; i < 4; ++i) pokeb(block.segment, uint16_t(block.offset + i), header[i]);
        for (size_t i = 0; i < glyphs.size(); ++i) pokeb(block.segment, uint16_t(block.offset + 4 + i), glyphs[i]);
        return block;
    }
};

uint8_t rom_glyph_row(far_ptr font, uint8_t height, uint8_t code, int row) {
    return peekb(font.segment, uint16_t(font.offset + height * code + row));
}

TEST_F(PlanarTextTest, InitTakesTheBiosFonts) {
    EXPECT_EQ(planar_text.text_ready, 1);
    EXPECT_EQ(planar_text.rom_font_8x8, bios_font_8x8());
    EXPECT_EQ(planar_text.rom_font_8x14, bios_font_8x14());
    EXPECT_EQ(planar_text.font_glyphs, bios_font_8x8());
    EXPECT_EQ(planar_text.font_height, 8);
    EXPECT_EQ(planar_text.font_width, 8);
    EXPECT_EQ(planar_text.glyph_translation, BIT_REVERSE.data());
}

TEST_F(PlanarTextTest, BitReverse) {
    EXPECT_EQ(BIT_REVERSE[0x01], 0x80);
    EXPECT_EQ(BIT_REVERSE[0x03], 0xC0);
    EXPECT_EQ(BIT_REVERSE[0x80], 0x01);
    EXPECT_EQ(BIT_REVERSE[0x1E], 0x78);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(BIT_REVERSE[BIT_REVERSE[i]], i);
}

TEST_F(PlanarTextTest, LetterAMatchesTheFontBytesAndLeavesTheRest) {
    print_at(0, 0, 0, INK, "\x41");
    far_ptr font = bios_font_8x8();
    expect_screen([&](int x, int y) { return x < 8 && y < 8 && (rom_glyph_row(font, 8, 0x41, y) & (0x80 >> x)); });
    EXPECT_EQ(vga.seq[0x02] & 0xF0, 0);  // the map mask holds a plane set
}

TEST_F(PlanarTextTest, CharacterAtXThreeSpreadsOverThreeColumns) {
    // A glyph with all 8 pixels in every row: pixels 3 to 10, byte columns 0 to 2.
    std::vector<uint8_t> full(8, 0xFF);
    register_user_font(make_user_font(0, 8, 8, full));
    select_font(FONT_USER);
    draw_char(0, 3, 0, 0, INK);
    expect_screen([](int x, int y) { return y < 8 && x >= 3 && x < 11; });
    EXPECT_EQ(vga_plane(3, 0), INK);        // leftmost pixel: plane 3 of column 0
    EXPECT_EQ(vga_plane(2, 0), BACKGROUND);
    EXPECT_EQ(vga_plane(2, 2), INK);        // pixel 10
    EXPECT_EQ(vga_plane(3, 2), BACKGROUND);
}

TEST_F(PlanarTextTest, BiosFontAtXThreeAndOnAPage) {
    far_ptr font = bios_font_8x8();
    constexpr uint16_t page = 19200;  // the second page of mode 1
    draw_char('W', 3, 20, page, INK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool lit = rom_glyph_row(font, 8, 'W', y) & (0x80 >> x);
            int sx = 3 + x, sy = 20 + y;
            EXPECT_EQ(vga_plane(sx % 4, uint16_t(page + sy * 80 + sx / 4)), lit ? INK : BACKGROUND) << x << "," << y;
        }
}

TEST_F(PlanarTextTest, TallBiosFont) {
    select_font(FONT_8X14);
    far_ptr font = bios_font_8x14();
    EXPECT_EQ(draw_char(0xC9, 0, 0, 0, INK), 8);  // codes above 127 exist in this font
    expect_screen([&](int x, int y) { return x < 8 && y < 14 && (rom_glyph_row(font, 14, 0xC9, y) & (0x80 >> x)); });
}

TEST_F(PlanarTextTest, UserFontLeftmostBitAndGlyphStepAndAdvance) {
    // First code 32, 10 rows, 6 pixels advance. Glyph 32: row r holds bit r % 6;
    // glyph 33: only row 0, leftmost pixel (bit 0).
    std::vector<uint8_t> glyphs(20, 0);
    for (int r = 0; r < 10; ++r) glyphs[r] = uint8_t(1 << (r % 6));
    glyphs[10] = 0x01;
    register_user_font(make_user_font(32, 10, 6, glyphs));
    EXPECT_EQ(planar_text.font_height, 8);  // registering does not select
    select_font(FONT_USER);
    EXPECT_EQ(planar_text.glyph_translation, nullptr);

    print_at(0, 0, 0, INK, "%c%c%c", 32, 33, 32);
    auto glyph32 = [](int x, int y) { return y < 10 && x == y % 6; };
    expect_screen([&](int x, int y) {
        if (x < 6) return glyph32(x, y);
        if (x < 12) return x == 6 && y == 0;
        if (x < 18) return glyph32(x - 12, y);
        return false;
    });
}

TEST_F(PlanarTextTest, ReRegisteringTakesEffectAtTheNextSelect) {
    register_user_font(make_user_font(0, 1, 4, {0x01}));
    select_font(FONT_USER);
    register_user_font(make_user_font(0, 2, 5, {0x01, 0x01}));
    EXPECT_EQ(planar_text.font_height, 1);
    select_font(FONT_USER);
    EXPECT_EQ(planar_text.font_height, 2);
    EXPECT_EQ(planar_text.font_width, 5);
}

TEST_F(PlanarTextTest, FormattingIsCutAt99Characters) {
    // One-pixel advance, one pixel per glyph: each character lights one column of row 0.
    register_user_font(make_user_font(0, 1, 1, std::vector<uint8_t>(256, 0x01)));
    select_font(FONT_USER);
    std::string long_text(150, 'x');
    print_at(0, 0, 0, INK, "%s", long_text.c_str());
    expect_screen([](int x, int y) { return y == 0 && x < 99; });
}

TEST_F(PlanarTextTest, EmptyTextAndMissingFontsDrawNothing) {
    print_at(10, 10, 0, INK, "%s", "");
    planar_text = TextState{};  // before text_init
    print_at(0, 0, 0, INK, "ABC");
    select_font(FONT_USER);  // nothing registered
    print_at(0, 0, 0, INK, "ABC");
    expect_screen([](int, int) { return false; });
}

}  // namespace
