#include "split_screen.h"

#include <algorithm>

#include "dos.h"
#include "planar_mode.h"
#include "planar_ports.h"

using namespace planar_io;

namespace {

// An adapter whose status bit never changes would hang a wait for ever; a
// frame takes far fewer polls than this on any machine.
constexpr long MAX_STATUS_POLLS = 1L << 24;

void wait_while_status(uint8_t bit) {
    for (long polls = 0; polls < MAX_STATUS_POLLS && (inp(INPUT_STATUS_1) & bit); ++polls) {}
}

void wait_until_status(uint8_t bit) {
    for (long polls = 0; polls < MAX_STATUS_POLLS && !(inp(INPUT_STATUS_1) & bit); ++polls) {}
}

// CRT controller read-modify-write of one bit field.
void crtc_replace_bits(uint8_t index, uint8_t field, uint8_t value) {
    outp(CRTC_INDEX, index);
    uint8_t old = uint8_t(inp(CRTC_DATA));
    outp(CRTC_DATA, (old & ~field) | (value & field));
}

void refuse() { planar_screen.screen_op_error = 1; }

bool split_can_change() { return planar_screen.split_active == 1 && planar_screen.mode_number <= 4; }

// Rows of row_bytes bytes that fit into bytes; none before a mode is set.
int16_t rows_that_fit(uint16_t bytes) {
    uint16_t row = uint16_t(planar_screen.row_bytes);
    return row == 0 ? 0 : int16_t(bytes / row);
}

// The clip rectangle must not reach below a logical screen that has become shorter.
void fit_clip_to_height() { planar_screen.clip_bottom = std::min(planar_screen.clip_bottom, planar_screen.logical_height); }

uint16_t displayed_page_offset() {
    return planar_screen.double_buffer_active ? planar_screen.visible_page_offset : planar_screen.page0_offset;
}

// Start address of the view at (x, y) in the page at page_offset; x is taken unsigned.
uint16_t view_start(uint16_t page_offset, int16_t x, int16_t y) {
    planar_screen.view_column = int16_t(uint16_t(x) / 4);
    return uint16_t(y * planar_screen.row_bytes + page_offset + planar_screen.view_column);
}

// The split screen begins at screen row `row` of the area set up (at
// screen_height it shows no rows).
void move_split_to(int16_t row) {
    planar_screen.max_scroll_y = int16_t(planar_screen.logical_height - row);
    planar_screen.split_rows = int16_t(planar_screen.screen_height - row);
    program_line_compare(line_compare_for_row(row));
}

}  // namespace

uint16_t line_compare_for_row(int16_t line) {
    int value = planar_screen.double_scan ? 2 * line - 1 : line;
    return uint16_t(value & 0x3FF);
}

void program_line_compare(uint16_t value) {
    wait_while_status(STATUS_VERTICAL_RETRACE);
    wait_until_status(STATUS_VERTICAL_RETRACE);
    disable();
    outpw(CRTC_INDEX, register_word(LINE_COMPARE_INDEX, uint8_t(value)));
    crtc_replace_bits(OVERFLOW_INDEX, 0x10, uint8_t(value >> 4));      // bit 8 -> bit 4
    crtc_replace_bits(MAX_SCAN_LINE_INDEX, 0x40, uint8_t(value >> 3)); // bit 9 -> bit 6
    enable();
}

void set_display_start(uint16_t start, uint8_t panning) {
    // The last poll also leaves the attribute controller expecting an index.
    wait_while_status(STATUS_DISPLAY_BLANK);
    outp(ATTR_WRITE, PIXEL_PANNING_INDEX);
    outp(ATTR_WRITE, panning);
    outpw(CRTC_INDEX, register_word(START_LOW_INDEX, uint8_t(start)));
    outpw(CRTC_INDEX, register_word(START_HIGH_INDEX, uint8_t(start >> 8)));
    // The adapter takes the new start at this retrace; the old page is free to draw on after it.
    wait_until_status(STATUS_VERTICAL_RETRACE);
}

void set_split_screen(int16_t line) {
    if (planar_screen.double_buffer_active || planar_screen.split_active) return refuse();

    // Pixel panning mode: the split screen below the line compare is not panned.
    inp(INPUT_STATUS_1);
    outp(ATTR_WRITE, MODE_CONTROL_INDEX);
    uint8_t mode_control = uint8_t(inp(ATTR_READ));
    outp(ATTR_WRITE, mode_control | 0x20);

    planar_screen.view_column = planar_screen.view_x = planar_screen.view_y = 0;
    planar_screen.split_active = 1;
    planar_screen.split_line = std::max<int16_t>(line, 0);
    program_line_compare(line_compare_for_row(planar_screen.split_line));

    planar_screen.split_rows = int16_t(planar_screen.screen_height - planar_screen.split_line);
    uint16_t split_area_size = uint16_t(planar_screen.split_rows * planar_screen.row_bytes);
    planar_screen.page0_offset = planar_screen.page1_offset = split_area_size;
    planar_screen.logical_height = rows_that_fit(uint16_t(65535 - split_area_size));
    fit_clip_to_height();
    planar_screen.max_scroll_y = int16_t(planar_screen.logical_height - planar_screen.split_line);

    set_display_start(split_area_size, PEL_PAN[0]);
    planar_screen.screen_op_error = 0;
}

void hide_split_screen() {
    if (!split_can_change()) return refuse();
    move_split_to(planar_screen.screen_height);
    planar_screen.screen_op_error = 0;
}

void show_split_screen() {
    if (!split_can_change()) return refuse();
    move_split_to(planar_screen.split_line);
    planar_screen.screen_op_error = 0;
}

void adjust_split_screen(int16_t line) {
    if (!split_can_change()) return refuse();
    // The split can only shrink from the area set up: a line above split_line
    // (a negative 16-bit difference) leaves everything as it is.
    if (int16_t(line - planar_screen.split_line) >= 0) move_split_to(line);
    planar_screen.screen_op_error = 0;
}

int16_t set_double_buffer(int16_t page_height) {
    if (planar_screen.double_buffer_active || page_height < 1) {
        refuse();
        return 0;
    }
    planar_screen.hidden_page = 0;
    int16_t rows = std::min<int16_t>(int16_t(planar_screen.logical_height / 2), page_height);
    planar_screen.logical_height = rows;
    fit_clip_to_height();

    uint16_t page_size = uint16_t(rows * planar_screen.row_bytes);
    planar_screen.visible_page_offset = planar_screen.page0_offset;
    planar_screen.page1_offset = planar_screen.hidden_page_offset = uint16_t(planar_screen.page0_offset + page_size);
    planar_screen.free_offset = uint16_t(planar_screen.page0_offset + 2 * page_size);
    planar_screen.double_buffer_active = 1;
    planar_screen.max_scroll_y = int16_t(rows - planar_screen.screen_height + planar_screen.split_rows);
    planar_screen.screen_op_error = 0;
    return rows;
}

void page_flip(int16_t x, int16_t y) {
    if (planar_screen.double_buffer_active) {
        std::swap(planar_screen.visible_page_offset, planar_screen.hidden_page_offset);
        planar_screen.hidden_page ^= 1;
        planar_screen.view_x = x;
        planar_screen.view_y = y;
    }
    set_view_start(x, y);
}

void set_view_start(int16_t x, int16_t y) {
    set_display_start(view_start(displayed_page_offset(), x, y), PEL_PAN[x & 3]);
    planar_screen.screen_op_error = 0;
}

void set_clip_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    planar_screen.clip_left = std::min(x1, x2);
    planar_screen.clip_right = std::max(x1, x2);
    planar_screen.clip_top = std::min(y1, y2);
    planar_screen.clip_bottom = std::max(y1, y2);
}
