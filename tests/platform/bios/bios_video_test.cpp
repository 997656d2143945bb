// Interrupt 10h: set mode, cursor, teletype glyphs in mode 13h, the DAC
// block and the font information, called as a guest's INT 10h reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "bios.h"
#include "cpu.h"
#include "memory.h"
#include "dos.h"
#include "ports.h"
#include "vga_test_support.h"

namespace {

// Puts a set of registers into a fresh CpuState, calls the video handler directly and checks the
// result in the returned registers, the BIOS data area, the VGA planes and DAC, or a rendered
// frame. Nothing carries over in the CpuState, but the cursor, mode and video memory live in the
// shared machine, so calls within a test build on each other: a cursor set by one call is where
// the next teletype draws. The fixtures therefore install the handler before any call, and the
// mode 13h fixture sets its mode after that.
struct Int10Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0;
};

CpuState int10(const Int10Registers& in) {
    CpuState cpu;
    cpu.regs[EAX] = in.ax;
    cpu.regs[EBX] = in.bx;
    cpu.regs[ECX] = in.cx;
    cpu.regs[EDX] = in.dx;
    cpu.sregs[ES] = in.es;
    bios_video_interrupt(cpu);
    return cpu;
}

// The row goes in DH and the column in DL; BH stays 0 by default, which selects page 0.
void set_cursor(uint8_t row, uint8_t column) { int10({.ax = 0x0200, .dx = uint16_t(row << 8 | column)}); }

std::pair<uint8_t, uint8_t> cursor() {
    CpuState cpu = int10({.ax = 0x0300});
    return {reg8(cpu, 6), reg8(cpu, 2)};  // DH, DL
}

// The cast to uint8_t keeps a character above 127 from sign-extending into AH and changing the
// function number.
void teletype(char c, uint8_t colour) { int10({.ax = uint16_t(0x0E00 | uint8_t(c)), .bx = colour}); }

class BiosVideo : public VgaTest {
protected:
    void SetUp() override {
        VgaTest::SetUp();
        bios_video_install();
    }
};

class BiosVideo13h : public BiosVideo {
protected:
    void SetUp() override {
        BiosVideo::SetUp();
        int10({.ax = 0x0013});
    }
};

TEST_F(BiosVideo, InterruptVector10hLeadsToTheVideoHandler) {
    // A real-mode vector takes four bytes, offset first, so vector 10h lies at 0x10 * 4 = 0x40
    // with its segment word at 0x42.
    far_ptr vector = MK_FP(peek(0, 0x42), peek(0, 0x40));
    EXPECT_EQ(native_handler_at(vector), &bios_video_interrupt);
    EXPECT_EQ(bios_video_mode(), 0x03) << "the machine starts in text mode";
}

TEST_F(BiosVideo, Mode13hLeavesTheAdapterAsA256ColourProgramExpectsIt) {
    // A program left the adapter in a mess.
    vga_set_mode_13h();
    std::memset(vga.plane_memory, 0x5A, sizeof vga.plane_memory);
    // Only planes 0 and 1 stay writable and chain-4 is off, so a clear made through the video
    // window would miss planes unless the mode set restores these registers first.
    write_seq(SEQ_MAP_MASK, 0x03);
    write_seq(SEQ_MEMORY_MODE, 0x06);
    write_gc(GC_BIT_MASK, 0x00);
    write_gc(GC_MODE, 0x42);
    write_crtc(CRTC_START_HIGH, 0x12);
    // The index selects entry 1 and the three data writes fill its red, green and blue, so the
    // palette check below can only pass if the mode set reloads the DAC.
    outp(DAC_WRITE_INDEX_PORT, 1);
    for (int i = 0; i < 3; ++i) outp(DAC_DATA_PORT, 0x3F);

    int10({.ax = 0x0013});
    for (int p = 0; p < 4; ++p)
        for (int a = 0; a < 65536; ++a) ASSERT_EQ(vga_plane(p, a), 0) << "plane " << p << " byte " << a;
    EXPECT_EQ(vga.seq[SEQ_MAP_MASK], 0x0F);
    EXPECT_TRUE(vga.seq[SEQ_MEMORY_MODE] & SEQ_MEMORY_CHAIN_4);
    EXPECT_EQ(vga.gc[GC_BIT_MASK], 0xFF);
    EXPECT_EQ(vga.gc[GC_MODE] & GC_MODE_WRITE_MODE, 0);
    EXPECT_EQ(vga_start_address_register(), 0);
    EXPECT_EQ(vga.display_start_latched, 0);
    EXPECT_EQ(vga.dac[1][2], 0x2A) << "default palette";
    EXPECT_EQ(bios_video_mode(), 0x13);
    EXPECT_EQ(peek(BDA_SEGMENT, BDA_SCREEN_COLUMNS), 40);
    EXPECT_EQ(peekb(BDA_SEGMENT, BDA_SCREEN_ROWS_MINUS_1), 24);
    Frame frame = render();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);

    std::memset(vga.plane_memory, 0x5A, sizeof vga.plane_memory);
    // 0x93 is mode 0x13 with bit 7 set, so the fill made just before must survive this mode set.
    int10({.ax = 0x0093});
    EXPECT_EQ(vga_plane(2, 0x1234), 0x5A) << "bit 7 of AL keeps video memory";
}

TEST_F(BiosVideo13h, Mode3ClearsTheTextScreenAndIsNotRendered) {
    pokeb(0xB800, 0, 'x');
    int10({.ax = 0x0003});
    EXPECT_EQ(bios_video_mode(), 0x03);
    EXPECT_EQ(peek(BDA_SEGMENT, BDA_SCREEN_COLUMNS), 80);
    // A text cell is a word with the character in the low byte and the attribute in the high byte:
    // 0x0720 is a space in attribute 07. The last of the 80 x 25 cells starts at byte 3998.
    EXPECT_EQ(peek(0xB800, 0), 0x0720);
    EXPECT_EQ(peek(0xB800, 80 * 25 * 2 - 2), 0x0720);
    EXPECT_EQ(render().width, 0);
    // Colour 0x0C must have no effect here: in text mode the cell keeps attribute 07 and only its
    // low byte becomes 0x51, 'Q'.
    teletype('Q', 0x0C);
    EXPECT_EQ(peek(0xB800, 0), 0x0751) << "the character, the attribute kept";
}

// BH selects the table that function 1130h returns. The table for codes 128 to 255 starts at code
// 128, so code 0xB3 is its glyph 0x33.
struct FontCase {
    const char* name;
    uint8_t bh;
    uint8_t code;            // a glyph to look at, counted from the start of the returned table
    int bytes_per_glyph;
    uint8_t glyph[14];
};

const FontCase FONT_CASES[] = {
    {"8x8, codes 0-127", 3, 'A', 8, {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}},
    {"8x8, codes 128-255", 4, 0xB3 - 0x80, 8, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {"8x14, codes 0-255", 2, 'A', 14,
     {0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00}},
    {"8x14, a box-drawing code", 2, 0xB3, 14,
     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
};

TEST_F(BiosVideo13h, FontInformationGivesTheRomGlyphsBit7Leftmost) {
    for (const FontCase& c : FONT_CASES) {
        SCOPED_TRACE(c.name);
        CpuState cpu = int10({.ax = 0x1130, .bx = uint16_t(c.bh << 8)});
        uint16_t segment = cpu.sregs[ES], offset = reg16(cpu, EBP);
        EXPECT_EQ(reg16(cpu, ECX), 8) << "the screen's font is 8 lines high in mode 13h";
        EXPECT_EQ(reg8(cpu, 2), 24) << "DL: rows - 1";
        for (int row = 0; row < c.bytes_per_glyph; ++row)
            EXPECT_EQ(peekb(segment, uint16_t(offset + c.code * c.bytes_per_glyph + row)), c.glyph[row])
                << "row " << row;
        // The write must be ignored, which is why the byte is read back for a difference from
        // 0x55.
        pokeb(segment, offset, 0x55);
        EXPECT_NE(peekb(segment, offset), 0x55) << "the fonts are in ROM";
    }
    EXPECT_EQ(int10({.ax = 0x1130, .bx = 0x0300}).sregs[ES], bios_font_8x8().segment);
    EXPECT_EQ(reg16(int10({.ax = 0x1130, .bx = 0x0200}), EBP), bios_font_8x14().offset);
}

// The frame that mode 13h shows after glyphs of the 8x8 ROM font at text cells.
struct Cell { uint8_t row, column; char character; uint8_t colour; };
// Paints only the set bits and leaves the other pixels at 0, so it describes a screen that was
// blank before, with each cell used once. Cell (2, 4) starts at pixel x = 32, y = 16, and bit 7 of
// a glyph row is its leftmost pixel.
std::vector<uint8_t> frame_with_glyphs(const std::vector<Cell>& cells) {
    std::vector<uint8_t> frame(320 * 200, 0);
    far_ptr font = bios_font_8x8();
    for (const Cell& cell : cells)
        for (int y = 0; y < 8; ++y) {
            uint8_t bits = peekb(font.segment, uint16_t(font.offset + uint8_t(cell.character) * 8 + y));
            for (int x = 0; x < 8; ++x)
                if (bits & (0x80 >> x)) frame[size_t((cell.row * 8 + y) * 320 + cell.column * 8 + x)] = cell.colour;
        }
    return frame;
}

TEST_F(BiosVideo13h, TeletypeDrawsTheGlyphInTheColourOfBlAtTheCursorAndAdvances) {
    set_cursor(2, 3);
    teletype('A', 0x0C);
    EXPECT_EQ(cursor(), std::make_pair(uint8_t(2), uint8_t(4)));
    // 'A' of the ROM font, independently: rows 38 6C C6 FE C6 C6 C6 00.
    std::vector<uint8_t> expected(320 * 200, 0);
    // The glyph is spelled out here rather than read from the font, so a wrong font table cannot
    // agree with itself. Cell (2, 3) puts its top left corner at x = 24, y = 16.
    const uint8_t a_glyph[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (a_glyph[y] & (0x80 >> x)) expected[size_t((16 + y) * 320 + 24 + x)] = 0x0C;
    EXPECT_TRUE(frame_matches(render(), 320, 200, expected, "teletype_A"));

    // No cursor call comes between, so these letters land in columns 4 to 6 only if each teletype
    // advanced the cursor.
    for (char c : std::string("Hi!")) teletype(c, 7);
    set_cursor(24, 0);
    teletype('Z', 0x28);
    EXPECT_TRUE(frame_matches(render(), 320, 200,
                              frame_with_glyphs({{2, 3, 'A', 0x0C}, {2, 4, 'H', 7}, {2, 5, 'i', 7}, {2, 6, '!', 7},
                                                 {24, 0, 'Z', 0x28}}),
                              "teletype_text"));
}

TEST_F(BiosVideo13h, TeletypeCellReplacesWhatWasUnderIt) {
    // Fills all 320 x 200 pixels. The space then has to write its unlit pixels as 0 over the 8 x 8
    // cell, while pixel 8, the first of the next cell, keeps 0x11.
    for (uint32_t a = 0; a < 64000; ++a) mem_write8(VGA_WINDOW_START + a, 0x11);
    teletype(' ', 7);
    Frame frame = render();
    EXPECT_EQ(frame.pixels[0], 0);
    EXPECT_EQ(frame.pixels[7 * 320 + 7], 0);
    EXPECT_EQ(frame.pixels[8], 0x11);
}

struct CursorCase {
    const char* name;
    uint8_t row, column;
    char character;
    uint8_t end_row, end_column;
};

constexpr CursorCase CURSOR_CASES[] = {
    {"a character advances", 0, 0, 'A', 0, 1},
    {"the last column wraps", 0, 39, 'A', 1, 0},
    {"carriage return", 5, 7, '\r', 5, 0},
    {"line feed", 5, 7, '\n', 6, 7},
    {"backspace", 5, 7, '\b', 5, 6},
    {"backspace at column 0", 5, 0, '\b', 5, 0},
    {"bell", 5, 7, '\a', 5, 7},
    {"the last cell scrolls", 24, 39, 'A', 24, 0},
    {"line feed on the last row scrolls", 24, 3, '\n', 24, 3},
};

TEST_F(BiosVideo13h, TeletypeMovesTheCursorAsABiosDoes) {
    for (const CursorCase& c : CURSOR_CASES) {
        SCOPED_TRACE(c.name);
        // Setting the cursor anew for each case keeps the cases independent, though they share one
        // screen and some of them scroll it.
        set_cursor(c.row, c.column);
        teletype(c.character, 1);
        EXPECT_EQ(cursor(), std::make_pair(c.end_row, c.end_column));
        // The BIOS data area keeps the row in the high byte and the column in the low byte: row 5,
        // column 6 reads as 0x0506.
        EXPECT_EQ(peek(BDA_SEGMENT, BDA_CURSOR_POSITIONS), uint16_t(c.end_row << 8 | c.end_column));
    }
}

TEST_F(BiosVideo13h, LineFeedBelowTheLastRowScrollsUpByOneTextRow) {
    // Each line gets its own nonzero colour, 1 to 200, so a line moved by the wrong distance
    // shows, and so does a bottom row left uncleared.
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) mem_write8(VGA_WINDOW_START + y * 320 + x, uint8_t(y + 1));
    set_cursor(24, 10);
    teletype('\n', 7);
    std::vector<uint8_t> expected(320 * 200, 0);
    for (int y = 0; y < 192; ++y) std::memset(&expected[size_t(y * 320)], y + 9, 320);
    EXPECT_TRUE(frame_matches(render(), 320, 200, expected, "teletype_scroll"));
}

TEST_F(BiosVideo13h, DacBlockTakesTheTableFromEsDxAtOnce) {
    constexpr uint16_t TABLE_SEGMENT = 0x2000, TABLE_OFFSET = 0x0010;
    for (uint16_t i = 0; i < 768; ++i) pokeb(TABLE_SEGMENT, uint16_t(TABLE_OFFSET + i), uint8_t(i % 64));
    int10({.ax = 0x1012, .bx = 0, .cx = 256, .dx = TABLE_OFFSET, .es = TABLE_SEGMENT});
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(vga.dac[i][c], (i * 3 + c) % 64) << "entry " << i;
    // The DAC holds 6-bit values and the frame 8-bit ones. The top two bits are repeated at the
    // bottom, so 767 % 64 = 63 becomes 252 | 3 = 255, full brightness.
    EXPECT_EQ(render().palette[3 * 255 + 2], (767 % 64) << 2 | (767 % 64) >> 4);

    pokeb(TABLE_SEGMENT, 0, 0x3F);
    pokeb(TABLE_SEGMENT, 1, 0x00);
    pokeb(TABLE_SEGMENT, 2, 0x3F);
    // CX counts entries, not bytes: one entry from BX = 200 takes the three bytes just written.
    // Entries 199 and 201 must keep 21 and 27 from the first table.
    int10({.ax = 0x1012, .bx = 200, .cx = 1, .dx = 0, .es = TABLE_SEGMENT});
    EXPECT_EQ(vga.dac[200][0], 0x3F);
    EXPECT_EQ(vga.dac[200][1], 0x00);
    EXPECT_EQ(vga.dac[199][0], (199 * 3) % 64) << "entries outside the block stay";
    EXPECT_EQ(vga.dac[201][0], (201 * 3) % 64);
}

}  // namespace
