/*
 * Supplies the viewer's tests with icons, image bytes made from them, in-process runs and the
 * screen to expect. The image builders turn opaque pixels into byte stores and let finish_image
 * complete the result, while expected_screen plots the same icon directly into an array. The two
 * paths meet only in the Icon, so a test can compare what the viewer drew with a separately
 * computed picture. The expected text is read from the BIOS font in guest memory, so the machine
 * must be set up first.
 */
#include "viewer_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "bios.h"
#include "image_builder.h"
#include "machine.h"
#include "screenshot.h"
#include "zovshow.h"

namespace {

// Row steps and byte stores of the columns first, first + step, ... of the icon.
void push_rows(std::vector<uint8_t>& out, const Icon& icon, int first, int step, int columns) {
    for (int y = 0; y < icon.height; ++y) {
        // The step is emitted even after a wholly transparent row, because the store offsets count
        // from the start of the current row.
        if (y > 0) out.insert(out.end(), ROW_STEP.begin(), ROW_STEP.end());
        // The store offset is j, not the pixel's x. With first 1 and step 4, j = 2 reads pixel 9
        // and stores it at offset 2 of plane 1.
        for (int j = 0; j < columns; ++j)
            if (uint8_t p = icon.at(first + j * step, y)) put_store(out, uint16_t(j), &p, 1);
    }
}

}  // namespace

Icon patterned_icon(int width, int height) {
    Icon icon{width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Scattered holes plus one solid block. For 24 x 20 the block covers x 9 to 11 and y 7
            // to 9, as the bounds are exclusive.
            bool hole = (x * 7 + y * 3) % 11 == 0 || (x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2);
            // Colours run from 16 to 215, so an opaque pixel is never 0 and never the text colour
            // 7.
            icon.pixels[size_t(y) * width + x] = hole ? 0 : uint8_t(16 + (x * 5 + y * 9) % 200);
        }
    return icon;
}

std::vector<uint8_t> linear_image(const Icon& icon) {
    std::vector<uint8_t> out;
    push_rows(out, icon, 0, 1, icon.width);
    return finish_image(out, uint16_t(icon.width), uint16_t(icon.height));
}

std::vector<uint8_t> planar_image(const Icon& icon) {
    // A remainder is dropped: an icon 18 wide gives 4 columns a plane and a recorded width of 16.
    // expected_screen rounds the same way.
    int plane_width = icon.width / 4;
    std::vector<uint8_t> out(PLANAR_PROLOGUE.begin(), PLANAR_PROLOGUE.end());
    for (int plane = 0; plane < 4; ++plane) {
        if (plane == 0) out.insert(out.end(), PLANE0_HEADER.begin(), PLANE0_HEADER.end());
        else out.insert(out.end(), PLANE_HEADER.begin(), PLANE_HEADER.end());
        push_rows(out, icon, plane, 4, plane_width);
    }
    return finish_image(out, uint16_t(4 * plane_width), uint16_t(icon.height));
}

std::vector<uint8_t> padded_image(uint32_t size, uint8_t colour) {
    std::vector<uint8_t> out;
    put_store(out, 0, &colour, 1);
    // Leaves room for the five bytes finish_image appends, so 65536 becomes 65531 here. A size too
    // small would cut into the store or wrap below zero.
    out.resize(size - 5, PADDING);
    return finish_image(out, 1, 1);
}

std::vector<uint8_t> empty_image(uint16_t width, uint16_t height, bool planar) {
    std::vector<uint8_t> out;
    if (planar) put_u16(out, PLANAR_SIGNATURE);
    return finish_image(out, width, height);
}

ViewerOutput run_zovshow(const std::vector<std::string>& args, std::string* first_argument_after) {
    std::vector<std::string> words = {"zovshow"};
    words.insert(words.end(), args.begin(), args.end());
    // Writable copies, since the viewer changes argv[1] in place. Pointers are taken only once
    // each copy has its terminating zero, as appending it can move the buffer.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& w : words) {
        storage.emplace_back(w.begin(), w.end());
        storage.back().push_back(0);
    }
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = zovshow_main(int(words.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    ViewerOutput result{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    // storage[0] is the program name. Without arguments the caller's string stays as it was.
    if (first_argument_after && storage.size() > 1) *first_argument_after = storage[1].data();
    return result;
}

std::string banner() { return "\nZOVSHOW v1.30 1993-MAY-09 viewer and benchmark for precompiled 256-colour VGA images\n"; }

namespace {

void draw_text(std::vector<uint8_t>& screen, int width, int x, int y, const std::string& line) {
    far_ptr font = bios_font_8x8();
    for (size_t i = 0; i < line.size(); ++i)
        for (int row = 0; row < 8; ++row) {
            // Eight bytes a glyph, top row first, with bit 7 leftmost: 'Z' (5Ah) starts at byte
            // 720. The cast keeps characters above 7Fh from giving a negative index.
            uint8_t bits = peekb(font.segment, uint16_t(font.offset + 8 * uint8_t(line[i]) + row));
            for (int column = 0; column < 8; ++column)
                if (bits & (0x80 >> column)) screen[size_t(y + row) * width + x + 8 * i + column] = 7;
        }
}

}  // namespace

std::vector<uint8_t> expected_screen(int display_width, int display_height, const Icon& icon, bool planar,
                                     const std::vector<std::pair<int, int>>& positions) {
    std::vector<uint8_t> screen(size_t(display_width) * display_height, 0);
    draw_text(screen, display_width, 0, 0, "ZOVSHOW v1.30");
    draw_text(screen, display_width, 0, display_height - 8, "Use arrow keys to move ZOV");
    int drawn_width = planar ? icon.width / 4 * 4 : icon.width;
    // Copies go over the text and over earlier copies, and pixels of 0 leave what lies beneath.
    // Parts past the right or bottom edge are clipped: 200 rows placed at y = 8 lose their last 8
    // on a 200-line screen. Positions must not be negative.
    for (auto [px, py] : positions)
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < drawn_width; ++x)
                if (uint8_t p = icon.at(x, y); p && py + y < display_height && px + x < display_width)
                    screen[size_t(py + y) * display_width + px + x] = p;
    return screen;
}

// Returns the file's name or the error text, so either can go straight into a failure message.
std::string save_frame_png(const std::string& name, const Frame& frame) {
    std::string path = (std::filesystem::path(testing::TempDir()) / (name + ".png")).string();
    ScreenshotResult written = screenshot_write(frame, path);
    return written.ok ? written.name : written.error;
}
