// Plane selection, fills, pattern fills, latch copies and opaque text: the
// bytes they leave in the four planes and the masks they write on the way.
#include <gtest/gtest.h>

#include <string>

#include "bios.h"
#include "dos.h"
#include "planar_draw.h"
#include "planar_fixture.h"
#include "planar_text.h"
#include "ports.h"
#include "planar_ports.h"

namespace {

// The tests compare all four planes in full with an expected copy, so a stray write anywhere
// fails, not just a wrong pixel in the target area.
class PlanarDraw : public testing::Test {
protected:
    void SetUp() override {
        start_planar(1, 320);
        fill_planes_with_background();
        before = snapshot_planes();
    }
    // The planes as they should be: the background with the pixels that the test expects changed.
    void expect_planes(const Planes& expected) {
        for (int p = 0; p < 4; ++p)
            for (int offset = 0; offset < 65536; ++offset)
                if (vga_plane(p, offset) != expected[p][offset]) {
                    // Stops at the first difference; a misplaced fill could otherwise report
                    // thousands of bytes.
                    ADD_FAILURE() << "plane " << p << " offset " << offset << " is " << int(vga_plane(p, offset))
                                  << ", expected " << int(expected[p][offset]);
                    return;
                }
    }
    // The drawing calls take patterns and fonts by far pointer, so the bytes have to be copied
    // into emulated memory first.
    far_ptr far_bytes(const std::vector<uint8_t>& bytes) {
        far_ptr block = farmalloc(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) pokeb(block.segment, uint16_t(block.offset + i), bytes[i]);
        return block;
    }
    Planes before;
};

// Only the low two bits of the plane number count: 6 gives plane 2 with mask 1 << 2 = 0x04, and -1
// gives plane 3 with mask 0x08.
struct PlaneCase {
    int16_t plane;
    uint8_t map_mask, read_map;
};

TEST_F(PlanarDraw, SelectPlaneRoutesByteWritesAndReadsToOnePlane) {
    const PlaneCase cases[] = {{0, 0x01, 0}, {1, 0x02, 1}, {2, 0x04, 2}, {3, 0x08, 3}, {6, 0x04, 2}, {-1, 0x08, 3}};
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane);
        select_plane(c.plane);
        EXPECT_EQ(vga.seq[0x02], c.map_mask);
        EXPECT_EQ(vga.gc[0x04], c.read_map);
        pokeb(0xA000, 100, uint8_t(c.plane));
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(vga_plane(p, 100), p == c.read_map ? uint8_t(c.plane) : before[p][100]);
        // Sets the byte in the plane directly, past the write routing, so that the read through
        // segment A000h tests the read map alone.
        vga_plane(c.read_map, 200) = 0x5A;
        EXPECT_EQ(peekb(0xA000, 200), 0x5A);
        vga_plane(c.read_map, 200) = before[c.read_map][200];
        // The next case expects the planes it does not select to hold the background at offset
        // 100.
        vga_plane(c.read_map, 100) = before[c.read_map][100];
    }
}

// x2 and y2 are exclusive, so equal or reversed edges make an empty fill.
struct FillCase {
    int16_t x1, y1, x2, y2;
    uint16_t page;
    std::vector<uint8_t> masks;  // written to the Map Mask data port, row after row
};

// A column is one byte offset, four pixels wide with one pixel per plane. From x = 2 to 9 the left
// edge takes pixels 2 and 3 of column 0 (0x0C), column 1 is whole (0x0F) and the right edge takes
// pixel 8 (0x01). When both edges share a column their masks are ANDed.
const FillCase FILL_CASES[] = {
    {1, 0, 3, 1, 0, {0x06}},                  // one column: 0x0E AND 0x07
    {2, 0, 9, 1, 0, {0x0C, 0x0F, 0x01}},      // columns 0 to 2
    {4, 0, 8, 1, 0, {0x0F}},                  // exactly column 1
    {2, 0, 5, 1, 0, {0x0C, 0x01}},            // two columns, no middle
    {0, 0, 16, 1, 0, {0x0F, 0x0F, 0x0F}},     // the middle mask is set once for columns 1 and 2
    {6, 0, 7, 1, 0, {0x04}},                  // a single pixel
    {3, 2, 6, 4, 19200, {0x08, 0x03, 0x08, 0x03}},
    {-2, 0, 2, 1, 0, {0x0C, 0x03}},           // starts in column -1, which wraps to offset FFFFh
    {5, 5, 5, 9, 0, {}},
    {5, 9, 8, 5, 0, {}},
};

TEST_F(PlanarDraw, FillRectWritesExactlyTheRectangleThroughTheEdgeMasks) {
    for (const FillCase& c : FILL_CASES) {
        SCOPED_TRACE(testing::Message() << "fill (" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
        // The cases overlap and use the same colour, so without a fresh background a pixel left
        // from an earlier case could hide a missed write.
        fill_planes_with_background();
        Planes expected = snapshot_planes();
        // The shift rounds down where a division would round towards zero: x = -2 gives column -1,
        // and the cast wraps that to FFFFh on row 0 of page 0.
        for (int y = c.y1; y < c.y2; ++y)
            for (int x = c.x1; x < c.x2; ++x) expected[x & 3][uint16_t(c.page + y * 80 + (x >> 2))] = 9;

        // Logging covers the call alone, so port writes made while setting up are not counted.
        ports_start_log();
        fill_rect(c.x1, c.y1, c.x2, c.y2, c.page, 9);
        ports_stop_log();
        expect_planes(expected);
        EXPECT_EQ(writes_to(0x3C5), c.masks);
        std::vector<uint8_t> index_writes = writes_to(0x3C4);
        if (!c.masks.empty()) {
            EXPECT_EQ(index_writes, std::vector<uint8_t>{0x02}) << "the Map Mask index is selected once";
        }
    }
}

// The high digit tells the row and the low digit the plane, so a wrong byte on the page shows
// where it came from.
const std::vector<uint8_t> PATTERN = {
    0x40, 0x41, 0x42, 0x43,  // row k, plane p: 0x40 + 16 k + p
    0x50, 0x51, 0x52, 0x53,
    0x60, 0x61, 0x62, 0x63,
    0x70, 0x71, 0x72, 0x73,
};

TEST_F(PlanarDraw, PatternFillRectAlignsThePatternToThePage) {
    far_ptr pattern = far_bytes(PATTERN);
    Planes expected = before;
    // The pattern is indexed by page coordinates, not from the corner of the rectangle: the first
    // pixel (3, 1) takes row 1, plane 3, which is 0x53.
    for (int y = 1; y < 7; ++y)
        for (int x = 3; x < 10; ++x)
            expected[x & 3][uint16_t(19200 + y * 80 + (x >> 2))] = PATTERN[4 * (y & 3) + (x & 3)];
    // The call also leaves the pattern in the last four bytes of the planes, FFFCh to FFFFh, one
    // offset per row, so nothing else can be kept there.
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < 4; ++p) expected[p][0xFFFC + k] = PATTERN[4 * k + p];

    pattern_fill_rect(3, 1, 10, 7, 19200, pattern);
    expect_planes(expected);
    std::vector<int> rows_used;
    // Pixel x = 4 lies in plane 0, so row 1 reads 0x50 and (0x50 - 0x40) >> 4 gives 1.
    for (int y = 1; y < 7; ++y) rows_used.push_back((page_pixel(19200, 4, y) - 0x40) >> 4);
    EXPECT_EQ(rows_used, (std::vector<int>{1, 2, 3, 0, 1, 2}));
    // The Bit Mask must be back at FFh, or later byte writes would take bits from the latches
    // instead of the CPU.
    EXPECT_EQ(vga.gc[0x08], 0xFF);
}

TEST_F(PlanarDraw, PatternFillRectOfAnEmptyRectangleOnlyLoadsThePatternStore) {
    far_ptr pattern = far_bytes(PATTERN);
    Planes expected = before;
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < 4; ++p) expected[p][0xFFFC + k] = PATTERN[4 * k + p];
    pattern_fill_rect(5, 5, 5, 9, 0, pattern);
    expect_planes(expected);
    EXPECT_EQ(vga.gc[0x08], 0xFF);
}

// The source's right and bottom edges are exclusive. The widths are in pixels, and a quarter of
// each is the row pitch in bytes, so 320 gives 80 and 32 gives 8.
struct CopyCase {
    const char* name;
    int16_t sx1, sy1, sx2, sy2, dx, dy;
    uint16_t source_offset, dest_offset, source_width, dest_width;
};

// A source pixel at x lands in column dx / 4 + (x / 4 - sx1 / 4), in its own plane.
const CopyCase COPY_CASES[] = {
    {"within the page", 5, 2, 14, 5, 10, 20, 0, 0, 320, 320},
    {"to an off-screen area of its own width", 8, 0, 40, 16, 0, 0, 0, 19200, 320, 32},
    {"back from the off-screen area", 0, 0, 32, 16, 101, 50, 19200, 0, 32, 320},
    {"between pages", 0, 0, 320, 3, 0, 7, 0, 19200, 320, 320},
    {"empty", 5, 5, 5, 9, 0, 0, 0, 0, 320, 320},
};

TEST_F(PlanarDraw, CopyRectKeepsEveryPixelInItsPlane) {
    for (const CopyCase& c : COPY_CASES) {
        SCOPED_TRACE(c.name);
        fill_planes_with_background();
        Planes expected = snapshot_planes();
        int source_pitch = c.source_width / 4, dest_pitch = c.dest_width / 4;
        for (int y = c.sy1; y < c.sy2; ++y)
            for (int x = c.sx1; x < c.sx2; ++x) {
                // With sx1 = 5 and dx = 10, the pixel at x = 5 goes to column 2 + (1 - 1) = 2.
                // Source and destination do not overlap in these cases, so expected can serve as
                // both.
                int dest_column = c.dx / 4 + (x / 4 - c.sx1 / 4);
                expected[x & 3][uint16_t(c.dest_offset + (c.dy + y - c.sy1) * dest_pitch + dest_column)] =
                    expected[x & 3][uint16_t(c.source_offset + y * source_pitch + x / 4)];
            }
        copy_rect(c.sx1, c.sy1, c.sx2, c.sy2, c.dx, c.dy, c.source_offset, c.dest_offset, c.source_width,
                  c.dest_width);
        expect_planes(expected);
        EXPECT_EQ(vga.gc[0x08], 0xFF);
    }
}

TEST_F(PlanarDraw, CopyRectIgnoresTheLowBitsOfTheDestinationX) {
    copy_rect(5, 2, 6, 3, 10, 20, 0, 0, 320, 320);
    EXPECT_EQ(page_pixel(0, 9, 20), before[1][2 * 80 + 1]);  // column 2, plane 1
    // The pixel at dx itself keeps its background, as only plane 1 was copied.
    EXPECT_EQ(page_pixel(0, 10, 20), before[2][20 * 80 + 2]);
}

// Unlike in copy_rect, the right and bottom edges are inclusive, and a right edge inside a column
// counts one column more: 0 to 7 gives (7 + 3) / 4 - 0 + 1 = 3. The table puts the limit at 255
// columns; 256 copies nothing.
struct InPageCase {
    const char* name;
    int16_t sx1, sy1, sx2, sy2, dx, dy;
    int columns;  // 0: the call copies nothing
};

const InPageCase IN_PAGE_CASES[] = {
    {"one column right onto itself", 8, 10, 20, 13, 12, 10, 4},
    {"one row down onto itself", 8, 10, 20, 13, 8, 11, 4},
    {"up and left onto itself", 8, 10, 20, 13, 4, 9, 4},
    {"down and left onto itself", 12, 10, 20, 13, 8, 12, 3},
    {"right and up onto itself", 8, 10, 20, 13, 16, 8, 4},
    {"columns 0 to 2 of rows 0 and 1", 0, 0, 7, 1, 40, 10, 3},
    {"one byte", 8, 10, 8, 10, 16, 20, 1},
    {"255 columns", 0, 0, 1016, 0, 0, 100, 255},
    {"256 columns", 0, 0, 1020, 0, 0, 100, 0},
    {"right edge left of the left edge", 8, 0, 4, 1, 40, 10, 0},
    {"bottom above the top", 0, 5, 4, 2, 40, 10, 0},
};

TEST_F(PlanarDraw, CopyRectInPageMovesWholeColumnsWithoutSmearing) {
    for (const InPageCase& c : IN_PAGE_CASES) {
        SCOPED_TRACE(c.name);
        fill_planes_with_background();
        Planes expected = snapshot_planes();
        const uint16_t page = 3200;
        int rows = c.sy2 - c.sy1 + 1;
        uint16_t source = uint16_t(page + c.sy1 * 80 + c.sx1 / 4), dest = uint16_t(page + c.dy * 80 + c.dx / 4);
        // Reads from before, not from expected: where the areas overlap, expected already holds
        // moved bytes and would smear just as a copy in the wrong direction does.
        for (int p = 0; p < 4 && c.columns; ++p)
            for (int r = 0; r < rows; ++r)
                for (int i = 0; i < c.columns; ++i)
                    expected[p][uint16_t(dest + r * 80 + i)] = before[p][uint16_t(source + r * 80 + i)];

        ports_start_log();
        copy_rect_in_page(c.sx1, c.sy1, c.sx2, c.sy2, c.dx, c.dy, page);
        ports_stop_log();
        expect_planes(expected);
        if (c.columns == 0) {
            // A refused call must return before it touches a port.
            EXPECT_TRUE(ports_log().empty());
        } else {
            EXPECT_EQ(vga.gc[0x08], 0xFF);
        }
    }
}

TEST_F(PlanarDraw, PrintAtOpaqueFillsEveryCellBeforeItsGlyph) {
    text_init();
    print_at_opaque(3, 2, 0, 15, 1, "A%c", 'B');
    far_ptr font = bios_font_8x8();
    Planes expected = before;
    for (int y = 2; y < 10; ++y)
        for (int x = 3; x < 19; ++x) {
            char ch = x < 11 ? 'A' : 'B';
            uint8_t row = peekb(font.segment, uint16_t(font.offset + ch * 8 + (y - 2)));
            // In the BIOS font bit 7 is the leftmost pixel; the user font in the next test runs
            // the other way.
            bool set = row & (0x80 >> ((x - 3) % 8));
            expected[x & 3][uint16_t(y * 80 + x / 4)] = set ? 15 : 1;
        }
    expect_planes(expected);
}

TEST_F(PlanarDraw, PrintAtOpaqueUsesTheCellOfTheCurrentFont) {
    text_init();
    // First code 32, 10 rows, 6 pixels apart; bit 0 is the leftmost pixel.
    std::vector<uint8_t> header = {32, 0, 10, 6};
    // The second glyph's rows are offset by 3 so that the two differ, and the mask keeps them
    // within six pixels.
    for (int glyph = 0; glyph < 2; ++glyph)
        for (int row = 0; row < 10; ++row) header.push_back(uint8_t((row + glyph * 3) & 0x3F));
    register_user_font(far_bytes(header));
    select_font(FONT_USER);
    print_at_opaque(1, 1, 0, 15, 1, " !");
    Planes expected = before;
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 13; ++x) {
            // The string is codes 32 and 33, so x = 1 to 6 shows glyph 0 and x = 7 to 12 glyph 1.
            int glyph = (x - 1) / 6;
            uint8_t row = header[4 + glyph * 10 + (y - 1)];
            expected[x & 3][uint16_t(y * 80 + x / 4)] = (row >> ((x - 1) % 6)) & 1 ? 15 : 1;
        }
    expect_planes(expected);
}

TEST_F(PlanarDraw, PrintAtOpaqueKeepsNinetyNineCharacters) {
    text_init();
    // The glyph has no pixel set, so only the cell background, colour 3, shows how many characters
    // were drawn.
    register_user_font(far_bytes({'A', 0, 1, 1, 0x00}));  // one-pixel cells
    select_font(FONT_USER);
    print_at_opaque(0, 0, 0, 15, 3, "%s", std::string(120, 'A').c_str());
    Planes expected = before;
    // Character n fills pixel n, so 99 characters end at x = 98, and x = 99 must still hold the
    // background.
    for (int x = 0; x < 99; ++x) expected[x & 3][x / 4] = 3;
    expect_planes(expected);
}

}  // namespace
