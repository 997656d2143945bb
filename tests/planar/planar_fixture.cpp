#include "planar_fixture.h"

#include <png.h>

#include <cstdio>

#include "machine.h"
#include "ports.h"

namespace {

bool write_png(const std::string& path, const Frame& frame) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        std::vector<uint8_t> rgb = frame_rgb(frame);
        png_init_io(png, file);
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < frame.height; ++y) png_write_row(png, rgb.data() + size_t(y) * frame.width * 3);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

}  // namespace

void start_planar(int16_t mode, int16_t width) {
    MachineOptions options;
    options.manual_clock = true;
    options.pit_per_service_point = 2;  // well below the length of a vertical retrace
    options.headless = true;
    machine_reset(options);
    planar_set_mode(mode, width);
}

Planes snapshot_planes() {
    Planes planes(4);
    for (int p = 0; p < 4; ++p) std::copy(std::begin(vga.planes[p]), std::end(vga.planes[p]), planes[p].begin());
    return planes;
}

uint8_t background_byte(int plane, uint16_t offset) { return uint8_t(0x80 | ((offset * 7 + plane * 29) & 0x7F)); }

void fill_planes_with_background() {
    for (int p = 0; p < 4; ++p)
        for (int offset = 0; offset < 65536; ++offset) vga.planes[p][offset] = background_byte(p, uint16_t(offset));
}

uint8_t& page_pixel(uint16_t page_offset, int x, int y) {
    return vga.planes[x & 3][uint16_t(page_offset + y * screen.row_bytes + (x >> 2))];
}

uint16_t line_compare_register() {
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
            write_png(name + "-seen.png", seen);
            write_png(name + "-expected.png", expected_rgb);
            return ::testing::AssertionFailure() << name << ": pixel (" << x << ", " << y << ") is "
                                                 << int(seen.pixels[i]) << ", expected " << int(expected.pixels[i])
                                                 << " (frames written as " << name << "-*.png)";
        }
    return ::testing::AssertionSuccess();
}
