// Split screen, double buffering, hardware scrolling and the clip rectangle
// in the planar modes. They arrange video memory and the displayed window
// through the screen state; none of them draws a pixel.
//
//   offset 0            split-screen area: (screen_height - split_line) rows,
//                       shown below the line compare scan line
//   page0_offset        page 0 (the main page): logical_height rows
//   page1_offset        page 1 under double buffering, directly behind page 0
//   free_offset         off-screen video memory
//
// A refused operation sets screen.screen_op_error to 1 and changes nothing
// else; the others set it to 0 (set_clip_rect leaves it alone).
#pragma once
#include <array>
#include <cstdint>

// Horizontal pixel panning for x mod 4: the register counts half pixels in 256-colour modes.
constexpr std::array<uint8_t, 4> PEL_PAN = {0, 2, 4, 6};

// Refused once double buffering or a split screen is set up. A negative line is taken as 0.
void set_split_screen(int16_t line);
// These three are refused without a split screen, or in modes above 4.
void hide_split_screen();
void show_split_screen();
// Moves the split down to line, or back up as far as the line first set up.
void adjust_split_screen(int16_t line);
// Two pages of at most page_height rows each; returns the rows set up. Refused
// (result 0) when double buffering is already on or page_height is below 1.
int16_t set_double_buffer(int16_t page_height);
// Shows the hidden page (or, without double buffering, page 0) from (x, y).
void page_flip(int16_t x, int16_t y);
// Moves the view within the displayed page to (x, y).
void set_view_start(int16_t x, int16_t y);
// Stores the rectangle spanned by two opposite corners; no drawing reads it.
void set_clip_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The line compare value for a split at screen row line: a row is two scan
// lines in the doubled modes. 10 bits.
uint16_t line_compare_for_row(int16_t line);
// CRT controller line compare, set at the start of a vertical retrace.
void program_line_compare(uint16_t value);
// Pixel panning and start address; returns at the vertical retrace that takes the new start.
void set_display_start(uint16_t start, uint8_t panning);
