// Planar (unchained) 256-colour modes: mode set-up, logical width, and the
// screen state that every other operation of the library reads.
//
// Pixel (x, y) of a page at byte offset P lies in plane x mod 4 at byte
// P + y * row_bytes + x / 4 of segment A000h.
#pragma once
#include <cstdint>

constexpr int PLANAR_MODE_COUNT = 12;
// The CRT offset register holds 8 bits of width / 8: wider rows cannot be shown.
constexpr int16_t MAX_LOGICAL_WIDTH = 2047;

struct ScreenState {
    int16_t mode_number;
    uint8_t mode_active;
    int16_t screen_width;
    int16_t screen_width_bytes;
    int16_t screen_height;
    uint8_t double_scan;
    int16_t logical_width;
    int16_t row_bytes;
    int16_t logical_height;
    int16_t max_scroll_x;
    int16_t max_scroll_y;
    uint16_t free_offset;
    uint16_t page0_offset;
    uint16_t page1_offset;
    uint16_t visible_page_offset;
    uint16_t hidden_page_offset;
    int16_t hidden_page;
    uint8_t split_active;
    int16_t split_line;
    int16_t split_rows;
    int16_t double_buffer_active;
    uint8_t screen_op_error;
    int16_t clip_left, clip_top, clip_right, clip_bottom;
    int16_t view_column;
    int16_t view_x, view_y;
};
extern ScreenState planar_screen;

// Sets mode 0-11 with the requested logical width; returns free_offset, or -1
// (0xFFFF) for a mode number outside 0-11 or a width above MAX_LOGICAL_WIDTH
// (the adapter is then not touched). A width below the screen's gives the
// screen's.
int16_t planar_set_mode(int16_t mode, int16_t requested_width);
// Sets the logical width of the current mode: requested when it lies between
// the screen width and MAX_LOGICAL_WIDTH, else fallback; returns free_offset.
int16_t apply_logical_width(int16_t requested, int16_t fallback);
void restore_text_mode();  // BIOS mode 3
