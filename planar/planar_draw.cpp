/*
 * Draws rectangles a byte column (four pixels) at a time by programming the VGA's plane masks and
 * latches. Fills and copy_rect turn the rectangle into a start address and a ColumnSpan, whose
 * edge masks keep neighbouring pixels intact while write_span_row walks each row;
 * copy_rect_in_page moves whole columns instead. Solid fills send the colour from the CPU, whereas
 * pattern fills and copies set the Bit Mask to 0 so that a read loads the latches and a write
 * stores them. Those functions end with write_from_cpu, because later CPU writes would otherwise
 * store stale latches.
 */
#include "planar_draw.h"

#include <cstdarg>
#include <cstdio>

#include "dos.h"
#include "planar_mode.h"
#include "planar_text.h"
#include "planar_ports.h"

using namespace planar_io;

namespace {

constexpr int MAX_COPY_COLUMNS = 255;  // the per-row count of copy_rect_in_page is 8 bits

// The byte columns of one row of a rectangle from x1 to x2 (x2 excluded).
struct ColumnSpan {
    int16_t first_column;  // x1 div 4
    int16_t last;          // columns - 1
    uint8_t left_mask, right_mask;
};

// Needs x2 > x1. For x1 = 2 and x2 = 13, last = (12 - 0) >> 2 = 3, so four columns are written,
// the outer ones with masks 0Ch and 01h.
ColumnSpan column_span(int16_t x1, int16_t x2) {
    ColumnSpan span;
    span.first_column = int16_t(x1 >> 2);
    span.last = int16_t(((x2 - 1) - (x1 - (x1 & 3))) >> 2);
    span.left_mask = LEFT_EDGE_MASK[x1 & 3];
    span.right_mask = RIGHT_EDGE_MASK[x2 & 3];
    // A single column holds both edges: x1 = 1 and x2 = 3 give 0Eh & 07h = 06h, planes 1 and 2
    // only.
    if (span.last == 0) span.left_mask &= span.right_mask;
    return span;
}

bool is_empty(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { return x2 <= x1 || y2 <= y1; }

// One row of a span: the Map Mask (its index already selected) is set for the
// left column, the middle run and the right column; put(c) writes column c of the row.
template <typename PutColumn>
void write_span_row(const ColumnSpan& span, PutColumn&& put) {
    outp(SEQ_DATA, span.left_mask);
    // Columns count from 0 because the caller's row address already includes x1 / 4.
    put(0);
    if (span.last < 1) return;
    if (span.last >= 2) {
        outp(SEQ_DATA, 0x0F);
        for (int column = 1; column < span.last; ++column) put(column);
    }
    outp(SEQ_DATA, span.right_mask);
    put(span.last);
}

uint8_t video_read(uint16_t offset) { return peekb(VIDEO_SEGMENT, offset); }
void video_write(uint16_t offset, uint8_t value) { pokeb(VIDEO_SEGMENT, offset, value); }

// Bit Mask 00h: written bytes take every bit from the latches.
void write_from_latches() { outpw(GC_INDEX, register_word(BIT_MASK_INDEX, 0x00)); }
void write_from_cpu() { outp(GC_DATA, 0xFF); }  // Bit Mask still selected

uint16_t page_address(uint16_t page_offset, int16_t x, int16_t y, uint16_t row_bytes) {
    return uint16_t(page_offset + y * row_bytes + (x >> 2));
}

}  // namespace

// Writes take a bit per plane and reads take a plane number, so both registers are set: plane 5
// becomes 1, giving Map Mask 02h and Read Map 1.
void select_plane(int16_t plane) {
    uint8_t number = uint8_t(plane & 3);
    outpw(SEQ_INDEX, register_word(MAP_MASK_INDEX, uint8_t(1 << number)));
    outpw(GC_INDEX, register_word(READ_MAP_INDEX, number));
}

void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, uint16_t colour) {
    if (is_empty(x1, y1, x2, y2)) return;
    ColumnSpan span = column_span(x1, x2);
    uint16_t pitch = uint16_t(planar_screen.row_bytes);
    uint16_t row = page_address(page_offset, x1, y1, pitch);
    // Selected once for all rows, since write_span_row writes only the sequencer's data port.
    outp(SEQ_INDEX, MAP_MASK_INDEX);
    for (int y = y1; y < y2; ++y, row = uint16_t(row + pitch))
        write_span_row(span, [&](int column) { video_write(uint16_t(row + column), uint8_t(colour)); });
}

void pattern_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, far_ptr pattern) {
    outp(SEQ_INDEX, MAP_MASK_INDEX);
    // The pattern goes to the store before write_from_latches, while CPU bytes still reach the
    // planes.
    for (int plane = 0; plane < 4; ++plane) {
        outp(SEQ_DATA, 1 << plane);
        for (int k = 0; k < 4; ++k)
            video_write(uint16_t(PATTERN_STORE_OFFSET + k),
                        peekb(pattern.segment, uint16_t(pattern.offset + 4 * k + plane)));
    }
    write_from_latches();
    if (!is_empty(x1, y1, x2, y2)) {
        ColumnSpan span = column_span(x1, x2);
        uint16_t pitch = uint16_t(planar_screen.row_bytes);
        uint16_t row = page_address(page_offset, x1, y1, pitch);
        uint16_t pattern_row = uint16_t(PATTERN_STORE_OFFSET + (y1 & 3));
        for (int y = y1; y < y2; ++y, row = uint16_t(row + pitch)) {
            video_read(pattern_row);  // the latches now hold pattern row y mod 4
            // The store ends at the top of the plane, so the step after FFFFh returns to its first
            // row: y1 = 6 reads FFFEh, FFFFh, then FFFCh.
            pattern_row = pattern_row == 0xFFFF ? PATTERN_STORE_OFFSET : uint16_t(pattern_row + 1);
            // Writes leave the latches alone, so the one read above serves the whole row; the
            // value 0 is ignored.
            write_span_row(span, [&](int column) { video_write(uint16_t(row + column), 0); });
        }
    }
    write_from_cpu();
}

void copy_rect(int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t dx, int16_t dy,
               uint16_t source_offset, uint16_t dest_offset, uint16_t source_width, uint16_t dest_width) {
    write_from_latches();
    uint16_t source_pitch = uint16_t(source_width / 4), dest_pitch = uint16_t(dest_width / 4);
    uint16_t source = page_address(source_offset, sx1, sy1, source_pitch);
    uint16_t dest = page_address(dest_offset, dx, dy, dest_pitch);
    if (!is_empty(sx1, sy1, sx2, sy2)) {
        // The edge masks come from the source alone, since a latch copy cannot move a pixel to
        // another plane: a pixel at sx1 = 5 copied to dx = 10 lands at x = 9.
        ColumnSpan span = column_span(sx1, sx2);
        outp(SEQ_INDEX, MAP_MASK_INDEX);
        for (int y = sy1; y < sy2; ++y) {
            write_span_row(span, [&](int column) {
                // The latches hold one byte column, so each read must come directly before its
                // write.
                video_read(uint16_t(source + column));
                video_write(uint16_t(dest + column), 0);
            });
            source = uint16_t(source + source_pitch);
            dest = uint16_t(dest + dest_pitch);
        }
    }
    write_from_cpu();
}

void copy_rect_in_page(int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t dx, int16_t dy,
                       uint16_t page_offset) {
    int source_column = sx1 >> 2, dest_column = dx >> 2;
    // Index of the last column, itself included: sx1 = 4 and sx2 = 10 give 3 - 1 = 2, so columns 1
    // to 3 are copied, pixels 4 to 15.
    int last = ((sx2 + 3) >> 2) - source_column;
    if (sx2 < sx1 || sy2 < sy1 || last + 1 > MAX_COPY_COLUMNS) return;

    // Copy away from the overlap: right to left when moving right, bottom to top when moving down.
    int column_step = 1;
    // Moving right, a left-to-right pass would overwrite source columns before reading them; the
    // row order below follows the same reasoning.
    if (source_column < dest_column) {
        source_column += last;
        dest_column += last;
        column_step = -1;
    }
    int source_row = sy1, dest_row = dy, row_step = 1;
    if (sy1 < dy) {
        source_row = sy2;
        dest_row = dy + (sy2 - sy1);
        row_step = -1;
    }
    uint16_t pitch = uint16_t(planar_screen.row_bytes);
    uint16_t source = uint16_t(page_offset + source_row * pitch + source_column);
    uint16_t dest = uint16_t(page_offset + dest_row * pitch + dest_column);

    outpw(SEQ_INDEX, register_word(MAP_MASK_INDEX, 0x0F));
    write_from_latches();
    for (int rows = sy2 - sy1 + 1; rows > 0; --rows) {
        for (int column = 0; column <= last; ++column) {
            video_read(uint16_t(source + column * column_step));
            video_write(uint16_t(dest + column * column_step), 0);
        }
        // With row_step -1 the sum is cut to 16 bits, which steps back exactly one row.
        source = uint16_t(source + row_step * pitch);
        dest = uint16_t(dest + row_step * pitch);
    }
    write_from_cpu();
}

void print_at_opaque(int16_t x, int16_t y, uint16_t page_offset, uint16_t foreground, uint16_t background,
                     const char* format, ...) {
    char buffer[TEXT_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    for (const char* c = buffer; *c; ++c) {
        // draw_char writes only the set pixels of a glyph, so the cell is filled first. The right
        // edge is excluded, so neighbouring cells meet without overlapping.
        fill_rect(x, y, int16_t(x + planar_text.font_width), int16_t(y + planar_text.font_height), page_offset, background);
        draw_char(uint8_t(*c), x, y, page_offset, foreground);
        x = int16_t(x + planar_text.font_width);
    }
}
