/*
 * Programs the VGA through its ports and reads back what it shows, so that a test can check the
 * picture. The planar set-up builds on the single-register writers and starts from mode 13h, in
 * the order the hardware needs. Frame comparison checks the size before the pixels, because the
 * index into both buffers relies on it.
 */
#include "vga_test_support.h"

#include "memory.h"
#include "dos.h"
#include "ports.h"
#include "screenshot.h"
#include "test_machine.h"

void reset_machine_with_vga() {
    reset_test_machine();
    vga_reset();
}

// The low byte reaches the index port and the high byte the data port after it: index 02h with
// value 0Fh goes out as 0F02h.
void write_seq(uint8_t index, uint8_t value) { outpw(SEQ_INDEX_PORT, unsigned(index | (value << 8))); }
void write_crtc(uint8_t index, uint8_t value) { outpw(CRTC_INDEX_PORT, unsigned(index | (value << 8))); }
void write_gc(uint8_t index, uint8_t value) { outpw(GC_INDEX_PORT, unsigned(index | (value << 8))); }

void write_attr(uint8_t index, uint8_t value) {
    // Index and value alternate on one port; this read makes the next write the index.
    inp(INPUT_STATUS_1_PORT);
    outp(ATTR_PORT, index | ATTR_PALETTE_SOURCE);
    outp(ATTR_PORT, value);
}

uint8_t read_crtc(uint8_t index) {
    outp(CRTC_INDEX_PORT, index);
    return uint8_t(inp(CRTC_DATA_PORT));
}

void write_crtc_pairs(const RegisterPairs& pairs) {
    for (auto [index, value] : pairs) write_crtc(index, value);
}

void program_planar_mode(uint8_t misc, const RegisterPairs& crtc, uint8_t offset) {
    vga_set_mode_13h();
    write_seq(SEQ_MEMORY_MODE, 0x06);
    // Holds the sequencer in reset while Miscellaneous Output changes the clock.
    write_seq(SEQ_RESET, 0x01);
    if (misc) outp(MISC_WRITE_PORT, misc);
    write_seq(SEQ_RESET, 0x03);
    // Bit 7 write-protects CRT controller registers 0 to 7; left set, it would block the pairs for
    // 06h and 07h.
    write_crtc(CRTC_VERTICAL_RETRACE_END, uint8_t(read_crtc(CRTC_VERTICAL_RETRACE_END) & 0x7F));
    write_crtc_pairs(crtc);
    write_seq(SEQ_MAP_MASK, 0x0F);
    write_crtc(CRTC_OFFSET, offset);
}

void program_planar_320x240() {
    // Register 11h must follow 06h and 07h: its value ACh has bit 7 set and protects them again.
    // Offset 28h is 40 words, so 80 bytes per plane and 320 pixels across four planes.
    program_planar_mode(0xE3,
                        {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
                         {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}},
                        0x28);
}

Frame render() {
    Frame frame;
    vga_render(frame);
    return frame;
}

testing::AssertionResult frame_matches(const Frame& frame, int width, int height,
                                       const std::vector<uint8_t>& expected, const std::string& name) {
    std::string png = name + ".png";
    if (frame.width != width || frame.height != height) {
        (void)screenshot_write(frame, png);
        return testing::AssertionFailure() << "frame is " << frame.width << "x" << frame.height << ", expected "
                                           << width << "x" << height << " (rendered frame in " << png << ")";
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            if (frame.pixels[i] != expected[i]) {
                (void)screenshot_write(frame, png);
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(frame.pixels[i]) << ", expected "
                       << int(expected[i]) << " (rendered frame in " << png << ")";
            }
        }
    return testing::AssertionSuccess();
}
