/*
 * Sets up the simulated machine and gives the tests a way to the adapter's memory and registers
 * that does not go through the code under test. start_planar has to come first, because page_pixel
 * takes the row length from the screen state that the mode set fills in. The register readers look
 * at the vga state itself, so a check adds no transfer to the port log.
 */
#include "planar_fixture.h"

#include "dos.h"
#include "ports.h"
#include "screenshot.h"
#include "test_machine.h"

void start_planar(int16_t mode, int16_t width) {
    reset_test_machine(0, 2);  // 2 PIT clocks per service point: well below the length of a vertical retrace
    planar_set_mode(mode, width);
}

Planes snapshot_planes() {
    Planes planes(4);
    for (int p = 0; p < 4; ++p)
        for (uint32_t a = 0; a < 65536; ++a) planes[p][a] = vga_plane(p, a);
    return planes;
}

// Bit 7 keeps the values in 80h to FFh; the low seven bits repeat after 128 offsets. Plane 1,
// offset 2 gives 14 + 29 = 43, so ABh.
uint8_t background_byte(int plane, uint16_t offset) { return uint8_t(0x80 | ((offset * 7 + plane * 29) & 0x7F)); }

void fill_planes_with_background() {
    for (int p = 0; p < 4; ++p)
        for (int offset = 0; offset < 65536; ++offset) vga_plane(p, offset) = background_byte(p, uint16_t(offset));
}

uint8_t& page_pixel(uint16_t page_offset, int x, int y) {
    // The cast wraps the address at 64K. With 80 bytes a row, pixel (5, 2) of the page at 0 is
    // plane 1, offset 161.
    return vga_plane(x & 3, uint16_t(page_offset + y * planar_screen.row_bytes + (x >> 2)));
}

uint16_t line_compare_register() {
    // The shifts move 10h to bit 8 and 40h to bit 9: 8Fh, 3Eh and 01h give 18Fh, which is 399.
    return uint16_t(vga.crtc[0x18] | (vga.crtc[0x07] & 0x10) << 4 | (vga.crtc[0x09] & 0x40) << 3);
}

uint16_t start_address_register() { return uint16_t(vga.crtc[0x0C] << 8 | vga.crtc[0x0D]); }

uint8_t pixel_panning_register() { return vga.attr[0x13]; }

std::vector<uint8_t> writes_to(uint16_t port) {
    std::vector<uint8_t> values;
    for (const PortTransfer& t : ports_log())
        if (t.is_write && t.port == port) values.push_back(t.value);
    return values;
}

::testing::AssertionResult frames_match(const Frame& seen, const Frame& expected, const std::string& name) {
    if (seen.width != expected.width || seen.height != expected.height)
        return ::testing::AssertionFailure() << name << ": frame is " << seen.width << "x" << seen.height
                                             << ", expected " << expected.width << "x" << expected.height;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            size_t i = size_t(y) * seen.width + x;
            if (seen.pixels[i] == expected.pixels[i]) continue;
            Frame expected_rgb = expected;
            expected_rgb.palette = seen.palette;
            (void)screenshot_write(seen, name + "-seen.png");
            (void)screenshot_write(expected_rgb, name + "-expected.png");
            return ::testing::AssertionFailure() << name << ": pixel (" << x << ", " << y << ") is "
                                                 << int(seen.pixels[i]) << ", expected " << int(expected.pixels[i])
                                                 << " (frames written as " << name << "-*.png)";
        }
    return ::testing::AssertionSuccess();
}
