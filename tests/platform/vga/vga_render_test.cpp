// Rendered frames against frames built here from the plane bytes: mode 13h,
// the twelve planar modes' geometry, and the planar 320x240 mode's start
// address, split screen and panning, addressing and scan doubling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "clock.h"
#include "dos.h"
#include "ports.h"
#include "vga_test_support.h"

namespace {

// A fixed seed gives the same bytes in every run, so a failing frame can be reproduced. Bits 16-23
// are used because the low bits of such a generator repeat after short periods.
void fill_planes_with_noise() {
    uint32_t state = 12345;
    for (auto& byte : vga.plane_memory) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
}

// The start address is taken at vertical retrace: let one pass.
void let_a_retrace_pass() { clock_advance(PIT_HZ / 40); }

// Noise in the planes makes a wrong plane, address or row step show up as differing pixels, which
// evenly filled memory would hide.
class VgaRender : public VgaTest {
protected:
    void SetUp() override {
        VgaTest::SetUp();
        fill_planes_with_noise();
    }
};

TEST_F(VgaRender, Mode13hShowsTheChain4BytesAs320x200) {
    vga_set_mode_13h();
    // Filled again, so the test does not depend on what the mode set does to plane memory.
    fill_planes_with_noise();
    std::vector<uint8_t> expected(320 * 200);
    // The low two bits of the pixel number choose the plane, the rest is the address: pixel 6 is
    // plane 2, address 4.
    for (uint32_t a = 0; a < expected.size(); ++a) expected[a] = vga_plane(a & 3, a & ~3u);
    Frame frame = render();
    EXPECT_TRUE(frame_matches(frame, 320, 200, expected, "mode_13h"));
    EXPECT_DOUBLE_EQ(frame.pixel_aspect, 1.2);
}

TEST_F(VgaRender, Mode13hFramePaletteIsTheDacExpandedToEightBits) {
    vga_set_mode_13h();
    Frame frame = render();
    struct Entry { int index; uint8_t rgb[3]; };
    const Entry defaults[] = {
        {1, {0x00, 0x00, 0xAA}}, {6, {0xAA, 0x55, 0x00}}, {15, {0xFF, 0xFF, 0xFF}}, {16, {0, 0, 0}},
        {32, {0x00, 0x00, 0xFF}}, {40, {0xFF, 0x00, 0x00}}, {44, {0xFF, 0xFF, 0x00}}, {52, {0x00, 0xFF, 0xFF}}, {64, {0xFF, 0x7D, 0x7D}},
        {104, {0x00, 0x00, 0x71}}, {248, {0, 0, 0}},
    };
    // Six bits become eight by repeating the top two at the bottom, (v << 2) | (v >> 4): 2Ah gives
    // AAh and 1Fh gives 7Dh. The palette holds three bytes an entry.
    for (const Entry& e : defaults)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(frame.palette[size_t(e.index * 3 + c)], e.rgb[c]) << "entry " << e.index;

    outp(DAC_WRITE_INDEX_PORT, 7);
    outp(DAC_DATA_PORT, 0x3F);
    outp(DAC_DATA_PORT, 0x20);
    outp(DAC_DATA_PORT, 0x01);
    std::memset(vga.plane_memory, 0, sizeof vga.plane_memory);
    // The first pixel uses entry 7, just loaded with 3Fh, 20h, 01h. Expanded these are FFh, 82h
    // and 04h; a plain shift would give FCh and 80h for the first two.
    vga_plane(0, 0) = 7;
    frame = render();
    std::vector<uint8_t> rgb = frame_rgb(frame);
    EXPECT_EQ(rgb[0], 0xFF);
    EXPECT_EQ(rgb[1], 0x82);
    EXPECT_EQ(rgb[2], 0x04);

    outp(DAC_MASK_PORT, 0x03);  // the mask cuts the index before the DAC
    // 7 & 3 = 3: the mask is already applied in the frame's pixels, and the palette does not have
    // to account for it.
    EXPECT_EQ(render().pixels[0], 0x03);
}

struct PlanarMode {
    const char* name;
    uint8_t misc;
    RegisterPairs crtc;
    uint8_t offset;         // logical width / 8
    int width, height;
};

// The planar modes as the planar library programs them over mode 13h.
const PlanarMode PLANAR_MODES[] = {
    {"mode 0, 320x200", 0x00, {{0x14, 0x00}, {0x17, 0xE3}}, 0x28, 320, 200},
    {"mode 1, 320x240", 0xE3, {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                               {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}, 0x28, 320, 240},
    {"mode 2, 360x200", 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                               {0x14, 0x00}, {0x17, 0xE3}}, 0x2D, 360, 200},
    {"mode 3, 360x240", 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                               {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                               {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}, 0x2D, 360, 240},
    {"mode 4, 376x282", 0xE7, {{0x00, 0x6E}, {0x01, 0x5D}, {0x02, 0x5E}, {0x03, 0x91}, {0x04, 0x62}, {0x05, 0x8F},
                               {0x06, 0x62}, {0x07, 0xF0}, {0x09, 0x61}, {0x0F, 0x31}, {0x10, 0x37}, {0x11, 0x89},
                               {0x12, 0x33}, {0x13, 0x2F}, {0x14, 0x00}, {0x15, 0x3C}, {0x16, 0x5C}, {0x17, 0xE3}},
     0x2F, 376, 282},
    {"mode 5, 320x400", 0xE3, {{0x09, 0x40}, {0x14, 0x00}, {0x17, 0xE3}}, 0x28, 320, 400},
    {"mode 6, 320x480", 0xE3, {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                               {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}, 0x28, 320, 480},
    {"mode 7, 360x400", 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                               {0x09, 0x40}, {0x14, 0x00}, {0x17, 0xE3}}, 0x2D, 360, 400},
    {"mode 8, 360x480", 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                               {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                               {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}, 0x2D, 360, 480},
    {"mode 9, 360x360", 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                               {0x09, 0x40}, {0x10, 0x88}, {0x11, 0x85}, {0x12, 0x67}, {0x13, 0x2D}, {0x14, 0x00},
                               {0x15, 0x6D}, {0x16, 0xBA}, {0x17, 0xE3}}, 0x2D, 360, 360},
    {"mode 10, 376x308", 0xE7, {{0x00, 0x6E}, {0x01, 0x5D}, {0x02, 0x5E}, {0x03, 0x91}, {0x04, 0x62}, {0x05, 0x8F},
                                {0x06, 0x62}, {0x07, 0x0F}, {0x09, 0x40}, {0x0F, 0x31}, {0x10, 0x37}, {0x11, 0x89},
                                {0x12, 0x33}, {0x13, 0x2F}, {0x14, 0x00}, {0x15, 0x3C}, {0x16, 0x5C}, {0x17, 0xE3}},
     0x2F, 376, 308},
    {"mode 11, 376x564", 0xE7, {{0x00, 0x6E}, {0x01, 0x5D}, {0x02, 0x5E}, {0x03, 0x91}, {0x04, 0x62}, {0x05, 0x8F},
                                {0x06, 0x62}, {0x07, 0xF0}, {0x09, 0x60}, {0x0F, 0x31}, {0x10, 0x37}, {0x11, 0x89},
                                {0x12, 0x33}, {0x13, 0x2F}, {0x14, 0x00}, {0x15, 0x3C}, {0x16, 0x5C}, {0x17, 0xE3}},
     0x2F, 376, 564},
};

// Pixel (x, y) of the page at start lies in plane x mod 4 at start + y * row_bytes + x / 4.
std::vector<uint8_t> planar_frame(int width, int height, uint16_t start, int row_bytes) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height));
    // The 16-bit cast makes addresses wrap within the 64 KB plane. With 80 bytes a row, pixel (5,
    // 2) from start 0 is plane 1, address 161.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[size_t(y * width + x)] = vga_plane(x % 4, uint16_t(start + y * row_bytes + x / 4));
    return frame;
}

TEST_F(VgaRender, PlanarModesShowTheirResolutionFromTheCrtTiming) {
    for (const PlanarMode& mode : PLANAR_MODES) {
        SCOPED_TRACE(mode.name);
        program_planar_mode(mode.misc, mode.crtc, mode.offset);
        std::string name = std::string("planar_") + mode.name;
        // Turns spaces and commas into underscores, so the first mode becomes
        // planar_mode_0__320x200.
        for (char& c : name) if (c == ' ' || c == ',') c = '_';
        Frame frame = render();
        EXPECT_TRUE(frame_matches(frame, mode.width, mode.height,
                                  planar_frame(mode.width, mode.height, 0, 2 * mode.offset), name));
        // The picture fills a 4:3 screen whatever its resolution, so the pixel's shape follows
        // from the size: 1.0 for 320x240, 0.5 for 376x564.
        EXPECT_DOUBLE_EQ(frame.pixel_aspect, 3.0 * mode.width / (4.0 * mode.height));
    }
}

// The split screen and panning of the planar 320x240 mode (80 bytes a row,
// rows scanned twice), as the planar library programs them.
struct DisplayCase {
    const char* name;
    uint16_t start;
    // 3FFh lies beyond the last scan line, 479, and so means no split.
    uint16_t line_compare;   // scan line; the split shows from the next one
    uint8_t panning;         // Horizontal Pixel Panning: half pixels
    uint8_t mode_control;    // Attribute Mode Control; bit 5: the split unpanned
    int split_row;           // first frame row of the split, or -1
    // Half the panning value, or 0 for a split that bit 5 of Mode Control keeps unpanned. Whole
    // steps of four pixels come from the start address instead: start + 1 with panning 6 shows the
    // view from x = 7.
    int main_shift, split_shift;  // pixels shifted left
};

constexpr DisplayCase DISPLAY_CASES[] = {
    // name                                    start   LC     pan   mode  split  main split
    {"page at 0",                              0,      0x3FF, 0,    0x41, -1,    0,   0},
    {"page at row 40",                         3200,   0x3FF, 0,    0x41, -1,    0,   0},
    {"view at x 5: start + 1, panning 2",      1,      0x3FF, 2,    0x41, -1,    1,   0},
    {"view at x 7: panning 6",                 1,      0x3FF, 6,    0x41, -1,    3,   0},
    {"start near the end wraps in the plane",  0xFFC0, 0x3FF, 0,    0x41, -1,    0,   0},
    {"split at row 200 (line compare 399)",    3200,   399,   0,    0x61, 200,   0,   0},
    {"split, main panned, split not (bit 5)",  3201,   399,   6,    0x61, 200,   3,   0},
    {"split panned as well without bit 5",     3201,   399,   4,    0x41, 200,   2,   2},
    {"even line compare 100: split at row 51", 0,      100,   0,    0x61, 51,    0,   0},
    {"odd line compare 101: split at row 51",  0,      101,   0,    0x61, 51,    0,   0},
    {"line compare 0: split below row 0",      640,    0,     0,    0x61, 1,     0,   0},
};

// The ten-bit value is spread over three registers: bits 0-7 in Line Compare, bit 8 in Overflow
// bit 4, bit 9 in Maximum Scan Line bit 6. For 399 (18Fh) that is 8Fh, 1 and 0. The other two
// registers also hold timing and row height, so their remaining bits are read and put back.
void program_line_compare(uint16_t value) {
    write_crtc(CRTC_LINE_COMPARE, uint8_t(value));
    write_crtc(CRTC_OVERFLOW, uint8_t((read_crtc(CRTC_OVERFLOW) & ~0x10) | ((value >> 4) & 0x10)));
    write_crtc(CRTC_MAX_SCAN_LINE, uint8_t((read_crtc(CRTC_MAX_SCAN_LINE) & ~0x40) | ((value >> 3) & 0x40)));
}

TEST_F(VgaRender, Planar320x240ShowsStartSplitAndPanning) {
    for (const DisplayCase& c : DISPLAY_CASES) {
        SCOPED_TRACE(c.name);
        // Run for each case, so that start, split and panning from the previous one are replaced
        // before the new values go in.
        program_planar_320x240();
        write_attr(ATTR_MODE_CONTROL, c.mode_control);
        write_attr(ATTR_PIXEL_PANNING, c.panning);
        program_line_compare(c.line_compare);
        write_crtc(CRTC_START_LOW, uint8_t(c.start));
        write_crtc(CRTC_START_HIGH, uint8_t(c.start >> 8));
        // The new start address does not count until a retrace takes it, so rendering without this
        // step could still show the previous page.
        let_a_retrace_pass();

        std::vector<uint8_t> expected(320 * 240);
        for (int y = 0; y < 240; ++y) {
            bool split = c.split_row >= 0 && y >= c.split_row;
            int shift = split ? c.split_shift : c.main_shift;
            // The split is fetched from plane address 0 whatever the start address is, so a
            // program keeps its fixed panel at the beginning of memory and its scrolling pages
            // after it. Both casts wrap: from FFC0h the first row runs 64 bytes to the plane's end
            // and goes on at 0.
            uint16_t row = split ? uint16_t((y - c.split_row) * 80) : uint16_t(c.start + y * 80);
            for (int x = 0; x < 320; ++x)
                expected[size_t(y * 320 + x)] = vga_plane((x + shift) % 4, uint16_t(row + (x + shift) / 4));
        }
        EXPECT_TRUE(frame_matches(render(), 320, 240, expected, "planar_320x240_display"));
    }
}

TEST_F(VgaRender, SplitOfAModeWithoutDoubledRowsBeginsOnTheRowAfterTheLineCompare) {
    const PlanarMode& mode_6 = PLANAR_MODES[6];
    program_planar_mode(mode_6.misc, mode_6.crtc, mode_6.offset);
    // Here each row is one scan line, so no rounding to whole rows comes in and line compare 440
    // starts the split at row 441.
    program_line_compare(440);
    write_crtc(CRTC_START_HIGH, 3200 >> 8);
    write_crtc(CRTC_START_LOW, 3200 & 0xFF);
    let_a_retrace_pass();
    std::vector<uint8_t> expected = planar_frame(320, 480, 3200, 80);
    std::vector<uint8_t> split = planar_frame(320, 40, 0, 80);
    // Rows 441 to 479 are 39 rows, so the last of the 40 built above is not used.
    std::copy(split.begin(), split.begin() + 39 * 320, expected.begin() + 441 * 320);
    EXPECT_TRUE(frame_matches(render(), 320, 480, expected, "split_320x480"));
}

struct AddressingCase {
    const char* name;
    uint8_t underline_location, mode_control;  // CRTC 14h, 17h
    // Gives the plane address for a value of the address counter. For 2000h the four cases give
    // 2000h, 8000h, 4000h and 4001h, so the two word modes differ as soon as bit 13 is set.
    uint16_t (*address)(uint16_t counter);
};

const AddressingCase ADDRESSING_CASES[] = {
    {"byte", 0x00, 0xE3, [](uint16_t n) { return n; }},
    {"doubleword", 0x40, 0xE3, [](uint16_t n) { return uint16_t((n << 2) | (n >> 14)); }},
    {"word, bit 15 into bit 0", 0x00, 0xA3, [](uint16_t n) { return uint16_t((n << 1) | (n >> 15)); }},
    {"word, bit 13 into bit 0", 0x00, 0x83, [](uint16_t n) { return uint16_t((n << 1) | ((n >> 13) & 1)); }},
};

TEST_F(VgaRender, ByteWordAndDoublewordAddressingMapTheAddressCounter) {
    // The counter reaches 2000h after 16 steps, at pixel 64 of the first row. The last pixel is at
    // 1FF0h + 239 * 40 + 79 = 4597h, so bit 14, which doubleword addressing moves into bit 0, is
    // set in the lower rows as well.
    constexpr uint16_t START = 0x1FF0;  // rows cross counter bit 13
    // The row step is counted before the address is mapped, so it is 40 in all four cases. A row
    // shows 80 counter values, which makes the second half of each row equal to the first half of
    // the next.
    constexpr uint8_t OFFSET = 0x14;    // 40 counter steps a row
    for (const AddressingCase& c : ADDRESSING_CASES) {
        SCOPED_TRACE(c.name);
        program_planar_320x240();
        write_crtc(CRTC_OFFSET, OFFSET);
        write_crtc(CRTC_UNDERLINE_LOCATION, c.underline_location);
        write_crtc(CRTC_MODE_CONTROL, c.mode_control);
        write_crtc(CRTC_START_HIGH, START >> 8);
        write_crtc(CRTC_START_LOW, START & 0xFF);
        let_a_retrace_pass();
        std::vector<uint8_t> expected(320 * 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                expected[size_t(y * 320 + x)] = vga_plane(x % 4, c.address(uint16_t(START + y * 2 * OFFSET + x / 4)));
        EXPECT_TRUE(frame_matches(render(), 320, 240, expected, std::string("addressing_") + c.name[0]));
    }
}

struct ScanCase {
    const char* name;
    // Bits 0-4 hold the scan lines per row less one, and bit 7 doubles the result: C1h gives 2 * 2
    // = 4 lines, so 480 / 4 = 120 rows. Bit 6 is bit 9 of Line Compare and stays set in every
    // case, which keeps the split below the picture.
    uint8_t max_scan_line;   // CRTC 09h
    int height;              // rows of the 480 scan lines
};

constexpr ScanCase SCAN_CASES[] = {
    {"each row once", 0x40, 480},
    {"each row twice by maximum scan line 1", 0x41, 240},
    {"each row twice by scan doubling", 0xC0, 240},
    {"four scan lines a row", 0x43, 120},
    {"both: four scan lines a row", 0xC1, 120},
};

TEST_F(VgaRender, MaximumScanLineAndScanDoublingRepeatRows) {
    for (const ScanCase& c : SCAN_CASES) {
        SCOPED_TRACE(c.name);
        program_planar_320x240();
        write_crtc(CRTC_MAX_SCAN_LINE, c.max_scan_line);
        // Repeating scan lines changes how many rows fit but not the step between them, so the
        // expected frame keeps 80 bytes a row for every height.
        EXPECT_TRUE(frame_matches(render(), 320, c.height, planar_frame(320, c.height, 0, 80), "scan_lines"));
    }
}

TEST_F(VgaRender, AttributeIndexWithoutTheDisplayBitShowsTheOverscanColour) {
    program_planar_320x240();
    write_attr(ATTR_OVERSCAN, 0x2C);
    // Makes sure the next byte is taken as an index. Written without 20h, that index switches the
    // display off, and the 0 after it completes the pair so that the port expects an index again.
    inp(INPUT_STATUS_1_PORT);
    outp(ATTR_PORT, ATTR_PIXEL_PANNING);  // bit 5 clear
    outp(ATTR_PORT, 0);
    EXPECT_TRUE(frame_matches(render(), 320, 240, std::vector<uint8_t>(320 * 240, 0x2C), "display_off"));
}

TEST_F(VgaRender, TextModeIsNotRendered) {
    vga_set_text_mode();
    Frame frame = render();
    // An empty frame is how render reports a mode it does not draw, so a caller has to check the
    // size before it uses the pixels.
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_TRUE(frame.pixels.empty());
}

}  // namespace
