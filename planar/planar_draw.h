// Rectangle operations on the four planes: plane selection, solid and
// pattern fills, latch copies, and text on a filled background.
//
// A byte column is four pixels, one in each plane. A rectangle from x1 to x2
// (x2 excluded) is written column by column:
//
//   x1 mod 4 = 2              x2 mod 4 = 1
//   | . . X X | X X X X | X X X X | X . . . |
//    left mask   0x0F      0x0F    right mask
//      0x0C                           0x01
//
// Nothing is clipped: offsets are 16 bits and wrap within each 64 KB plane.
#pragma once
#include <array>
#include <cstdint>

#include "far_ptr.h"

// Map Mask of the first column for x1 mod 4, and of the last one for x2 mod 4.
constexpr std::array<uint8_t, 4> LEFT_EDGE_MASK = {0x0F, 0x0E, 0x0C, 0x08};
constexpr std::array<uint8_t, 4> RIGHT_EDGE_MASK = {0x0F, 0x01, 0x03, 0x07};

// The pattern store: byte PATTERN_STORE_OFFSET + k of every plane holds pattern
// row k. Nothing else may be kept in the last four bytes of the planes.
constexpr uint16_t PATTERN_STORE_OFFSET = 0xFFFC;

// Byte writes and reads of segment A000h reach plane (plane mod 4) only.
void select_plane(int16_t plane);
void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, uint16_t colour);
// pattern: 16 bytes, byte 4k + p the colour where y mod 4 = k and x mod 4 = p,
// aligned to the page rather than to the rectangle.
void pattern_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, far_ptr pattern);
// Latch copy between two areas of their own row widths (pixels). Pixels keep
// their plane: the low two bits of dx are ignored. No allowance for overlap.
void copy_rect(int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t dx, int16_t dy,
               uint16_t source_offset, uint16_t dest_offset, uint16_t source_width, uint16_t dest_width);
// Copies byte columns sx1 / 4 through (sx2 + 3) / 4 of rows sy1 through sy2,
// all included, within one page; overlapping areas are copied correctly.
// More than 255 columns, or sx2 < sx1 or sy2 < sy1, copies nothing.
void copy_rect_in_page(int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t dx, int16_t dy,
                       uint16_t page_offset);
// print_at with every character cell filled with background first.
void print_at_opaque(int16_t x, int16_t y, uint16_t page_offset, uint16_t foreground, uint16_t background,
                     const char* format, ...);
