// The BIOS data area (segment 40h): every field the BIOS keeps, named by its
// offset in the segment, and the one way the BIOS reads and writes them.
#pragma once
#include <cstdint>

#include "memory.h"

enum : uint16_t {
    BDA_SEGMENT = 0x0040,

    BDA_SHIFT_FLAGS = 0x17,       // byte: Shift, Ctrl, Alt and the lock states
    BDA_HELD_FLAGS = 0x18,        // byte: lock keys held down
    BDA_KEY_HEAD = 0x1A,          // word: offset of the next key
    BDA_KEY_TAIL = 0x1C,          // word: offset of the next free word
    BDA_KEY_BUFFER = 0x1E,        // 16 words, 15 usable: scan code high, ASCII low
    BDA_KEY_BUFFER_END = 0x3E,    // the end of that buffer (exclusive)

    BDA_VIDEO_MODE = 0x49,        // byte
    BDA_SCREEN_COLUMNS = 0x4A,    // word
    BDA_PAGE_SIZE = 0x4C,         // word, bytes
    BDA_PAGE_START = 0x4E,        // word, offset of the active page
    BDA_CURSOR_POSITIONS = 0x50,  // 8 words, one per page: column low, row high
    BDA_CURSOR_SHAPE = 0x60,      // word: end line low, start line high
    BDA_ACTIVE_PAGE = 0x62,       // byte
    BDA_CRTC_PORT = 0x63,         // word

    BDA_TICKS = 0x6C,             // doubleword: BIOS ticks since midnight, the BIOS's own copy
    BDA_MIDNIGHT_FLAG = 0x70,     // byte

    BDA_KEY_BUFFER_START = 0x80,  // word: where the key buffer starts
    BDA_KEY_BUFFER_LIMIT = 0x82,  // word: where it ends
    BDA_SCREEN_ROWS_MINUS_1 = 0x84,  // byte
    BDA_CHARACTER_HEIGHT = 0x85,     // word, scan lines
    BDA_KEYBOARD_STATUS = 0x96,   // byte: E0/E1 prefix seen, enhanced keyboard
};

constexpr uint32_t BDA_BASE = uint32_t(BDA_SEGMENT) << 4;

inline uint8_t bda_byte(uint16_t field) { return mem_read8(BDA_BASE + field); }
inline uint16_t bda_word(uint16_t field) { return mem_read16(BDA_BASE + field); }
inline void set_bda_byte(uint16_t field, uint8_t value) { mem_write8(BDA_BASE + field, value); }
inline void set_bda_word(uint16_t field, uint16_t value) { mem_write16(BDA_BASE + field, value); }
inline void set_bda_dword(uint16_t field, uint32_t value) { mem_write32(BDA_BASE + field, value); }
