// The video BIOS: interrupt 10h on the VGA model, its fields in the BIOS
// data area, and the fonts in the video ROM.
//
//   C000:0000  ROM header (55 AA, 32 KB)
//   C000:0100  8x14 font, codes 0-255 (3584 bytes)
//   C000:1000  8x8 font, codes 0-127; C000:1400 codes 128-255
#include <cstring>

#include "bios.h"
#include "display.h"
#include "memory.h"
#include "rom_fonts.h"
#include "vga.h"

namespace {

constexpr uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr uint16_t FONT_8X14_OFFSET = 0x0100;
constexpr uint16_t FONT_8X8_OFFSET = 0x1000;
constexpr uint16_t FONT_8X8_UPPER_OFFSET = FONT_8X8_OFFSET + 128 * 8;
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t TEXT_BLANK = 0x0720;     // a space in light grey on black
constexpr uint16_t TEXT_MEMORY_WORDS = 0x4000;
constexpr uint8_t KEEP_MEMORY = 0x80;       // in AL of set mode
constexpr uint16_t GRAPHICS_SEGMENT = 0xA000;
constexpr uint16_t GRAPHICS_WIDTH = 320;    // mode 13h, pixels per row
constexpr int GLYPH_SIZE = 8;

// The modes the BIOS sets, and what it records of them in its data area.
struct BiosMode {
    uint8_t mode;
    uint8_t columns, rows;
    uint16_t character_height;
    uint16_t page_size;
    uint16_t cursor_shape;
};

constexpr BiosMode BIOS_MODES[] = {
    // mode  columns rows  height  page size  cursor
    {0x03,   80,     25,   16,     0x1000,    0x0607},  // 80x25 colour text
    {0x13,   40,     25,   8,      0xFA00,    0x0000},  // 320x200, 256 colours
};

const BiosMode* find_mode(uint8_t mode) {
    for (const BiosMode& m : BIOS_MODES)
        if (m.mode == mode) return &m;
    return nullptr;
}

uint16_t cursor_field(uint8_t page) { return uint16_t(BDA_CURSOR_POSITIONS + 2 * (page & 7)); }


void set_mode(uint8_t requested) {
    uint8_t number = requested & uint8_t(~KEEP_MEMORY);
    const BiosMode* mode = find_mode(number);
    if (!mode) return;  // modes beyond 3 and 13h are not provided
    bool clear = !(requested & KEEP_MEMORY);
    if (number == 0x13) {
        vga_set_mode_13h();
        if (clear) vga_clear_planes();
    } else {
        vga_set_text_mode();
        if (clear)
            for (uint16_t i = 0; i < TEXT_MEMORY_WORDS; ++i) poke(TEXT_SEGMENT, uint16_t(i * 2), TEXT_BLANK);
    }
    set_bda_byte(BDA_VIDEO_MODE, number);
    set_bda_word(BDA_SCREEN_COLUMNS, mode->columns);
    set_bda_word(BDA_PAGE_SIZE, mode->page_size);
    set_bda_word(BDA_PAGE_START, 0);
    for (uint8_t page = 0; page < 8; ++page) set_bda_word(cursor_field(page), 0);
    set_bda_word(BDA_CURSOR_SHAPE, mode->cursor_shape);
    set_bda_byte(BDA_ACTIVE_PAGE, 0);
    set_bda_word(BDA_CRTC_PORT, CRTC_INDEX_PORT);
    set_bda_byte(BDA_SCREEN_ROWS_MINUS_1, uint8_t(mode->rows - 1));
    set_bda_word(BDA_CHARACTER_HEIGHT, mode->character_height);
    display_mode_changed(number);
}

// Mode 13h: the 8x8 glyph with its set bits in colour and the rest in 0.
void draw_glyph_13h(uint8_t character, uint8_t row, uint8_t column, uint8_t colour) {
    const uint8_t* glyph = &ROM_FONT_8X8[character * GLYPH_SIZE];
    unsigned top_left = unsigned(row) * GLYPH_SIZE * GRAPHICS_WIDTH + unsigned(column) * GLYPH_SIZE;
    for (int y = 0; y < GLYPH_SIZE; ++y)
        for (int x = 0; x < GLYPH_SIZE; ++x) {
            bool set = glyph[y] & (0x80 >> x);
            // Offsets wrap in segment A000h, whatever cursor the data area holds.
            pokeb(GRAPHICS_SEGMENT, uint16_t(top_left + unsigned(y * GRAPHICS_WIDTH + x)), set ? colour : 0);
        }
}

void scroll_up_13h(uint8_t rows) {
    uint32_t line_bytes = uint32_t(GLYPH_SIZE) * GRAPHICS_WIDTH;
    uint32_t screen_bytes = line_bytes * rows;
    for (uint32_t a = 0; a + line_bytes < screen_bytes; ++a)
        mem_write8(VGA_WINDOW_START + a, mem_read8(VGA_WINDOW_START + a + line_bytes));
    for (uint32_t a = screen_bytes - line_bytes; a < screen_bytes; ++a) mem_write8(VGA_WINDOW_START + a, 0);
}

uint16_t text_offset(uint8_t row, uint8_t column, uint8_t columns) {
    return uint16_t(bda_word(BDA_PAGE_START) + (row * columns + column) * 2);
}

// Text mode: the new bottom line takes the attribute under the cursor.
void scroll_up_text(uint8_t rows, uint8_t columns, uint8_t attribute) {
    uint16_t start = bda_word(BDA_PAGE_START);
    uint16_t line_bytes = uint16_t(columns * 2);
    for (uint16_t a = 0; a + line_bytes < rows * line_bytes; ++a)
        pokeb(TEXT_SEGMENT, uint16_t(start + a), peekb(TEXT_SEGMENT, uint16_t(start + a + line_bytes)));
    for (uint8_t column = 0; column < columns; ++column)
        poke(TEXT_SEGMENT, text_offset(uint8_t(rows - 1), column, columns), uint16_t((attribute << 8) | ' '));
}

void int10_set_mode(CpuState& cpu) { set_mode(reg8(cpu, AL)); }

void int10_set_cursor(CpuState& cpu) { set_bda_word(cursor_field(reg8(cpu, BH)), uint16_t((reg8(cpu, DH) << 8) | reg8(cpu, DL))); }

void int10_get_cursor(CpuState& cpu) {
    uint16_t position = bda_word(cursor_field(reg8(cpu, BH)));
    set_reg8(cpu, DH, uint8_t(position >> 8));
    set_reg8(cpu, DL, uint8_t(position));
    set_reg16(cpu, ECX, bda_word(BDA_CURSOR_SHAPE));
}

// Bell, backspace, line feed and carriage return move the cursor; every
// other code is drawn. The cursor wraps at the end of a line, and a line
// feed below the last row scrolls the screen up by one row.
void int10_teletype(CpuState& cpu) {
    uint8_t character = reg8(cpu, AL);
    uint8_t page = bda_byte(BDA_ACTIVE_PAGE);
    uint8_t mode = bda_byte(BDA_VIDEO_MODE);
    uint8_t columns = uint8_t(bda_word(BDA_SCREEN_COLUMNS));
    uint8_t rows = uint8_t(bda_byte(BDA_SCREEN_ROWS_MINUS_1) + 1);
    if (columns == 0) return;
    uint16_t position = bda_word(cursor_field(page));
    uint8_t row = uint8_t(position >> 8), column = uint8_t(position);
    switch (character) {
    case 0x07: break;
    case 0x08: if (column > 0) --column; break;
    case 0x0A: ++row; break;
    case 0x0D: column = 0; break;
    default:
        if (mode == 0x13) draw_glyph_13h(character, row, column, reg8(cpu, BL));
        else pokeb(TEXT_SEGMENT, text_offset(row, column, columns), character);
        if (++column >= columns) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= rows) {
        row = uint8_t(rows - 1);
        if (mode == 0x13) scroll_up_13h(rows);
        else scroll_up_text(rows, columns, peekb(TEXT_SEGMENT, uint16_t(text_offset(row, column, columns) + 1)));
    }
    set_bda_word(cursor_field(page), uint16_t((row << 8) | column));
}

void int10_get_mode(CpuState& cpu) {
    set_reg8(cpu, AL, bda_byte(BDA_VIDEO_MODE));
    set_reg8(cpu, AH, uint8_t(bda_word(BDA_SCREEN_COLUMNS)));
    set_reg8(cpu, BH, bda_byte(BDA_ACTIVE_PAGE));
}

// DAC registers take 6-bit values; the table is read from guest memory as given.
void int10_dac(CpuState& cpu) {
    uint16_t first = reg16(cpu, EBX);
    uint32_t table = linear_address(cpu.sregs[ES], reg16(cpu, EDX));
    switch (reg8(cpu, AL)) {
    case 0x10:
        vga.dac[first & 0xFF][0] = reg8(cpu, DH) & 0x3F;
        vga.dac[first & 0xFF][1] = reg8(cpu, CH) & 0x3F;
        vga.dac[first & 0xFF][2] = reg8(cpu, CL) & 0x3F;
        break;
    case 0x12:
        for (uint16_t i = 0; i < reg16(cpu, ECX); ++i)
            for (int c = 0; c < 3; ++c) vga.dac[(first + i) & 0xFF][c] = mem_read8(table + i * 3u + c) & 0x3F;
        break;
    case 0x15:
        set_reg8(cpu, DH, vga.dac[first & 0xFF][0]);
        set_reg8(cpu, CH, vga.dac[first & 0xFF][1]);
        set_reg8(cpu, CL, vga.dac[first & 0xFF][2]);
        break;
    case 0x17:
        for (uint16_t i = 0; i < reg16(cpu, ECX); ++i)
            for (int c = 0; c < 3; ++c) mem_write8(table + i * 3u + c, vga.dac[(first + i) & 0xFF][c]);
        break;
    default: break;
    }
}

void int10_font_information(CpuState& cpu) {
    if (reg8(cpu, AL) != 0x30) return;
    far_ptr font;
    switch (reg8(cpu, BH)) {
    case 2: font = bios_font_8x14(); break;
    case 3: font = bios_font_8x8(); break;
    case 4: font = bios_font_8x8_upper(); break;
    default: return;
    }
    cpu.sregs[ES] = font.segment;
    set_reg16(cpu, EBP, font.offset);
    set_reg16(cpu, ECX, bda_word(BDA_CHARACTER_HEIGHT));
    set_reg8(cpu, DL, bda_byte(BDA_SCREEN_ROWS_MINUS_1));
}

void load_rom() {
    const uint8_t header[3] = {0x55, 0xAA, uint8_t((VIDEO_ROM_END - VIDEO_ROM_START) / 512)};
    rom_load(VIDEO_ROM_START, header, sizeof header);
    rom_load(linear_address(VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET), ROM_FONT_8X14, sizeof ROM_FONT_8X14);
    rom_load(linear_address(VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET), ROM_FONT_8X8, sizeof ROM_FONT_8X8);
}

}  // namespace

void bios_video_interrupt(CpuState& cpu) {
    switch (reg8(cpu, AH)) {
    case 0x00: int10_set_mode(cpu); break;
    case 0x02: int10_set_cursor(cpu); break;
    case 0x03: int10_get_cursor(cpu); break;
    case 0x0E: int10_teletype(cpu); break;
    case 0x0F: int10_get_mode(cpu); break;
    case 0x10: int10_dac(cpu); break;
    case 0x11: int10_font_information(cpu); break;
    default: break;
    }
}

void bios_video_install() {
    load_rom();
    set_interrupt_vector(VIDEO_INTERRUPT, native_handler_address(bios_video_interrupt));
    set_mode(0x03);
}

far_ptr bios_font_8x8() { return MK_FP(VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET); }
far_ptr bios_font_8x8_upper() { return MK_FP(VIDEO_ROM_SEGMENT, FONT_8X8_UPPER_OFFSET); }
far_ptr bios_font_8x14() { return MK_FP(VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET); }
uint8_t bios_video_mode() { return bda_byte(BDA_VIDEO_MODE); }
