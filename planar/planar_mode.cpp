/*
 * Switches the VGA from BIOS mode 13h into one of twelve planar modes and keeps planar_screen in
 * step with the hardware. planar_set_mode starts from the BIOS mode, turns chaining off, applies
 * the clock and CRT values of the mode's table record, clears video memory and records the visible
 * size. It then hands over to apply_logical_width, which programs the row pitch and derives the
 * scroll limits, clip edges and first free offset from it. apply_logical_width reads the visible
 * size from planar_screen, so a mode must have been set before it is called alone.
 */
#include "planar_mode.h"

#include <span>

#include "dos.h"
#include "far_ptr.h"
#include "planar_ports.h"

using namespace planar_io;

// All zero until a mode is set; row_bytes is then 0, and code that multiplies y by it would put
// every row at the same address.
ScreenState planar_screen;

namespace {

struct CrtWrite {
    uint8_t index, value;
};

// One record per mode: the Miscellaneous Output value (0 = keep mode 13h's),
// the CRT controller writes in order, and the visible size.
struct ModeRecord {
    uint8_t misc_output;
    std::span<const CrtWrite> crtc;
    uint16_t width, height;
};

// Every list ends with underline location 00 (doubleword addressing off) and
// mode control E3 (byte addressing); the offset (13h) is rewritten by the
// logical-width step.
constexpr CrtWrite MODE_0_CRTC[]  = {{0x14,0x00}, {0x17,0xE3}};
// Register 11h must come after 00h-07h in a list: its value here has bit 7 set, which
// write-protects those registers again.
constexpr CrtWrite MODE_1_CRTC[]  = {{0x06,0x0D}, {0x07,0x3E}, {0x09,0x41}, {0x10,0xEA}, {0x11,0xAC}, {0x12,0xDF},
                                     {0x14,0x00}, {0x15,0xE7}, {0x16,0x06}, {0x17,0xE3}};
constexpr CrtWrite MODE_2_CRTC[]  = {{0x00,0x6B}, {0x01,0x59}, {0x02,0x5A}, {0x03,0x8E}, {0x04,0x5E}, {0x05,0x8A},
                                     {0x14,0x00}, {0x17,0xE3}};
constexpr CrtWrite MODE_3_CRTC[]  = {{0x00,0x6B}, {0x01,0x59}, {0x02,0x5A}, {0x03,0x8E}, {0x04,0x5E}, {0x05,0x8A},
                                     {0x06,0x0D}, {0x07,0x3E}, {0x09,0x41}, {0x10,0xEA}, {0x11,0xAC}, {0x12,0xDF},
                                     {0x13,0x2D}, {0x14,0x00}, {0x15,0xE7}, {0x16,0x06}, {0x17,0xE3}};
constexpr CrtWrite MODE_4_CRTC[]  = {{0x00,0x6E}, {0x01,0x5D}, {0x02,0x5E}, {0x03,0x91}, {0x04,0x62}, {0x05,0x8F},
                                     {0x06,0x62}, {0x07,0xF0}, {0x09,0x61}, {0x0F,0x31}, {0x10,0x37}, {0x11,0x89},
                                     {0x12,0x33}, {0x13,0x2F}, {0x14,0x00}, {0x15,0x3C}, {0x16,0x5C}, {0x17,0xE3}};
// Modes 5 to 8 repeat the lists of modes 0 to 3 with register 09h at 40h. Its low five bits are
// the scan lines per row less one, so 41h shows each row twice and 40h once, which turns 200 rows
// into 400 and 240 into 480.
constexpr CrtWrite MODE_5_CRTC[]  = {{0x09,0x40}, {0x14,0x00}, {0x17,0xE3}};
constexpr CrtWrite MODE_6_CRTC[]  = {{0x06,0x0D}, {0x07,0x3E}, {0x09,0x40}, {0x10,0xEA}, {0x11,0xAC}, {0x12,0xDF},
                                     {0x14,0x00}, {0x15,0xE7}, {0x16,0x06}, {0x17,0xE3}};
constexpr CrtWrite MODE_7_CRTC[]  = {{0x00,0x6B}, {0x01,0x59}, {0x02,0x5A}, {0x03,0x8E}, {0x04,0x5E}, {0x05,0x8A},
                                     {0x09,0x40}, {0x14,0x00}, {0x17,0xE3}};
constexpr CrtWrite MODE_8_CRTC[]  = {{0x00,0x6B}, {0x01,0x59}, {0x02,0x5A}, {0x03,0x8E}, {0x04,0x5E}, {0x05,0x8A},
                                     {0x06,0x0D}, {0x07,0x3E}, {0x09,0x40}, {0x10,0xEA}, {0x11,0xAC}, {0x12,0xDF},
                                     {0x13,0x2D}, {0x14,0x00}, {0x15,0xE7}, {0x16,0x06}, {0x17,0xE3}};
constexpr CrtWrite MODE_9_CRTC[]  = {{0x00,0x6B}, {0x01,0x59}, {0x02,0x5A}, {0x03,0x8E}, {0x04,0x5E}, {0x05,0x8A},
                                     {0x09,0x40}, {0x10,0x88}, {0x11,0x85}, {0x12,0x67}, {0x13,0x2D}, {0x14,0x00},
                                     {0x15,0x6D}, {0x16,0xBA}, {0x17,0xE3}};
constexpr CrtWrite MODE_10_CRTC[] = {{0x00,0x6E}, {0x01,0x5D}, {0x02,0x5E}, {0x03,0x91}, {0x04,0x62}, {0x05,0x8F},
                                     {0x06,0x62}, {0x07,0x0F}, {0x09,0x40}, {0x0F,0x31}, {0x10,0x37}, {0x11,0x89},
                                     {0x12,0x33}, {0x13,0x2F}, {0x14,0x00}, {0x15,0x3C}, {0x16,0x5C}, {0x17,0xE3}};
constexpr CrtWrite MODE_11_CRTC[] = {{0x00,0x6E}, {0x01,0x5D}, {0x02,0x5E}, {0x03,0x91}, {0x04,0x62}, {0x05,0x8F},
                                     {0x06,0x62}, {0x07,0xF0}, {0x09,0x60}, {0x0F,0x31}, {0x10,0x37}, {0x11,0x89},
                                     {0x12,0x33}, {0x13,0x2F}, {0x14,0x00}, {0x15,0x3C}, {0x16,0x5C}, {0x17,0xE3}};

//                                          misc  CRT writes    width height   rows doubled
constexpr ModeRecord MODE_TABLE[PLANAR_MODE_COUNT] = {
    /*  0 */ {0x00, MODE_0_CRTC,  320, 200},  // yes; all of mode 13h's timing
    /*  1 */ {0xE3, MODE_1_CRTC,  320, 240},  // yes
    /*  2 */ {0xE7, MODE_2_CRTC,  360, 200},  // yes
    /*  3 */ {0xE7, MODE_3_CRTC,  360, 240},  // yes
    /*  4 */ {0xE7, MODE_4_CRTC,  376, 282},  // yes (max scan line 61h)
    /*  5 */ {0xE3, MODE_5_CRTC,  320, 400},  // no
    /*  6 */ {0xE3, MODE_6_CRTC,  320, 480},  // no
    /*  7 */ {0xE7, MODE_7_CRTC,  360, 400},  // no
    /*  8 */ {0xE7, MODE_8_CRTC,  360, 480},  // no
    /*  9 */ {0xE7, MODE_9_CRTC,  360, 360},  // no
    /* 10 */ {0xE7, MODE_10_CRTC, 376, 308},  // no
    /* 11 */ {0xE7, MODE_11_CRTC, 376, 564},  // no; mode 4 with single scan
};
// planar_set_mode tells doubled modes by number alone, so they must stay together at the start of
// MODE_TABLE.
constexpr int16_t LAST_DOUBLE_SCAN_MODE = 4;

// AH = 0 is the BIOS set-mode call and AL the mode number, so ax is simply the number.
void bios_set_mode(uint16_t ax) {
    REGS regs{};
    regs.x.ax = ax;
    int86(0x10, &regs, &regs);
}

}  // namespace

int16_t planar_set_mode(int16_t mode, int16_t requested_width) {
    // The state is cleared before the arguments are checked, so a refused call also loses the
    // previous mode's sizes; double_scan alone survives it.
    uint8_t kept_double_scan = planar_screen.double_scan;
    planar_screen = ScreenState{};
    planar_screen.double_scan = kept_double_scan;
    if (mode < 0 || mode >= PLANAR_MODE_COUNT || requested_width > MAX_LOGICAL_WIDTH) return -1;

    const ModeRecord& record = MODE_TABLE[mode];
    planar_screen.mode_number = mode;
    planar_screen.mode_active = 1;
    planar_screen.double_scan = mode <= LAST_DOUBLE_SCAN_MODE ? 1 : 0;

    bios_set_mode(0x0013);
    outpw(SEQ_INDEX, register_word(MEMORY_MODE_INDEX, 0x06));  // chain-4 and odd/even off: planar memory
    outpw(SEQ_INDEX, register_word(RESET_INDEX, 0x01));        // synchronous reset while the clock changes
    if (record.misc_output != 0) outp(MISC_OUTPUT, record.misc_output);
    // Ends the reset; the sequencer stays halted until this write.
    outpw(SEQ_INDEX, register_word(RESET_INDEX, 0x03));

    outp(CRTC_INDEX, VERTICAL_RETRACE_END_INDEX);
    // Lifts the write protection of CRT registers 0-7, which would otherwise ignore the timing
    // values below. The other bits of register 11h are kept.
    outp(CRTC_DATA, inp(CRTC_DATA) & ~CRTC_PROTECT_BIT);
    for (const CrtWrite& w : record.crtc) outpw(CRTC_INDEX, register_word(w.index, w.value));

    // With all four planes enabled, 32768 word stores clear the whole 256 KB.
    outpw(SEQ_INDEX, register_word(MAP_MASK_INDEX, 0x0F));
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 10000h and
    // never end the loop.
    for (uint32_t offset = 0; offset < 0x10000; offset += 2) poke(VIDEO_SEGMENT, uint16_t(offset), 0);

    // These sizes must be stored before apply_logical_width, which compares the request with them
    // and subtracts them for the scroll limits.
    planar_screen.screen_width = int16_t(record.width);
    planar_screen.screen_width_bytes = int16_t(record.width / 4);
    planar_screen.screen_height = int16_t(record.height);
    return apply_logical_width(requested_width, planar_screen.screen_width);
}

// In mode 0, a request of 512 gives 64 units, row_bytes 128, max_scroll_x (128 - 80) * 4 = 192,
// logical_height 65535 / 128 = 511 and free_offset 128 * 200 = 25600. The fallback is used without
// a range check.
int16_t apply_logical_width(int16_t requested, int16_t fallback) {
    outp(CRTC_INDEX, OFFSET_INDEX);
    bool shown = requested >= planar_screen.screen_width && requested <= MAX_LOGICAL_WIDTH;
    int16_t width = shown ? requested : fallback;
    // In byte addressing one unit of the offset register is two bytes per plane row.
    int16_t units = int16_t(width / 8);
    outp(CRTC_DATA, uint8_t(units));

    // Computed back from the units, not from the width, so that the state matches what the adapter
    // shows: a request of 325 gives 40 units, 80 bytes and a logical width of 320.
    planar_screen.row_bytes = int16_t(2 * units);
    planar_screen.logical_width = int16_t(4 * planar_screen.row_bytes);
    // The right clip edge counts byte columns, not pixels, while the bottom one counts rows.
    planar_screen.clip_right = planar_screen.row_bytes;
    planar_screen.max_scroll_x = int16_t((planar_screen.row_bytes - planar_screen.screen_width_bytes) * 4);
    // The number of whole rows that fit in one 64 KB plane; the test avoids a division by zero
    // when the width is below 8.
    planar_screen.logical_height = planar_screen.row_bytes > 0 ? int16_t(65535u / uint16_t(planar_screen.row_bytes)) : 0;
    planar_screen.clip_bottom = planar_screen.logical_height;
    planar_screen.max_scroll_y = int16_t(planar_screen.logical_height - planar_screen.screen_height);
    planar_screen.free_offset = uint16_t(planar_screen.row_bytes * planar_screen.screen_height);
    // The offset's 16 bits come back signed: mode 11 at its own width has 94 * 564 = 53016,
    // returned as -12520, so callers must convert to uint16_t.
    return int16_t(planar_screen.free_offset);
}

// Changes the adapter only; planar_screen keeps the values of the last planar mode.
void restore_text_mode() { bios_set_mode(0x0003); }
