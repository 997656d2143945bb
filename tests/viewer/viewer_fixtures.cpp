#include "viewer_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "bios.h"
#include "machine.h"
#include "screenshot.h"
#include "zovshow.h"

namespace {

void push16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// mov byte ptr [di+column], colour in its short or long form.
void push_byte_store(std::vector<uint8_t>& out, int column, uint8_t colour) {
    out.push_back(0xC6);
    if (column < 128) {
        out.push_back(0x45);
        out.push_back(uint8_t(column));
    } else {
        out.push_back(0x85);
        push16(out, uint16_t(column));
    }
    out.push_back(colour);
}

// Row steps and byte stores of the columns first, first + step, ... of the icon.
void push_rows(std::vector<uint8_t>& out, const Icon& icon, int first, int step, int columns) {
    for (int y = 0; y < icon.height; ++y) {
        if (y > 0) out.insert(out.end(), {0x03, 0xFB});  // add di,bx
        for (int j = 0; j < columns; ++j)
            if (uint8_t p = icon.at(first + j * step, y)) push_byte_store(out, j, p);
    }
}

void finish(std::vector<uint8_t>& out, uint16_t width, uint16_t height) {
    out.push_back(0xCB);
    while (out.size() % 4) out.push_back(0x90);
    push16(out, width);
    push16(out, height);
}

}  // namespace

Icon patterned_icon(int width, int height) {
    Icon icon{width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool hole = (x * 7 + y * 3) % 11 == 0 || (x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2);
            icon.pixels[size_t(y) * width + x] = hole ? 0 : uint8_t(16 + (x * 5 + y * 9) % 200);
        }
    return icon;
}

std::vector<uint8_t> linear_image(const Icon& icon) {
    std::vector<uint8_t> out;
    push_rows(out, icon, 0, 1, icon.width);
    finish(out, uint16_t(icon.width), uint16_t(icon.height));
    return out;
}

std::vector<uint8_t> planar_image(const Icon& icon) {
    static const uint8_t prologue[24] = {0x8B, 0xCF, 0xC1, 0xEF, 0x02, 0x80, 0xE1, 0x03, 0xB4, 0x11, 0xD2, 0xC4,
                                         0x88, 0xE5, 0xB0, 0x02, 0xBA, 0xC4, 0x03, 0x8B, 0xF7, 0xC1, 0xEB, 0x02};
    static const uint8_t plane0[6] = {0x88, 0xEC, 0x80, 0xE4, 0x0F, 0xEF};
    static const uint8_t plane_next[16] = {0xD0, 0xC5, 0x88, 0xEC, 0x80, 0xE4, 0x0F, 0xEF,
                                           0x80, 0xFD, 0x11, 0x75, 0x01, 0x46, 0x8B, 0xFE};
    int plane_width = icon.width / 4;
    std::vector<uint8_t> out(prologue, prologue + 24);
    for (int plane = 0; plane < 4; ++plane) {
        if (plane == 0) out.insert(out.end(), plane0, plane0 + 6);
        else out.insert(out.end(), plane_next, plane_next + 16);
        push_rows(out, icon, plane, 4, plane_width);
    }
    finish(out, uint16_t(4 * plane_width), uint16_t(icon.height));
    return out;
}

std::vector<uint8_t> padded_image(uint32_t size, uint8_t colour) {
    std::vector<uint8_t> out = {0xC6, 0x45, 0x00, colour};
    out.resize(size - 5, 0x90);
    finish(out, 1, 1);
    return out;
}

std::vector<uint8_t> empty_image(uint16_t width, uint16_t height, bool planar) {
    std::vector<uint8_t> out;
    if (planar) out = {0x8B, 0xCF};
    finish(out, width, height);
    return out;
}

ScratchDir::ScratchDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::path(testing::TempDir()) /
           (std::string("zovshow_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = path / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

ViewerOutput run_zovshow(const std::vector<std::string>& args, std::string* first_argument_after) {
    std::vector<std::string> words = {"zovshow"};
    words.insert(words.end(), args.begin(), args.end());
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
    if (first_argument_after && storage.size() > 1) *first_argument_after = storage[1].data();
    return result;
}

std::string banner() { return "\nZOVSHOW v1.30 1993-MAY-09 viewer and benchmark for precompiled 256-colour VGA images\n"; }

namespace {

void draw_text(std::vector<uint8_t>& screen, int width, int x, int y, const std::string& line) {
    far_ptr font = bios_font_8x8();
    for (size_t i = 0; i < line.size(); ++i)
        for (int row = 0; row < 8; ++row) {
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
    for (auto [px, py] : positions)
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < drawn_width; ++x)
                if (uint8_t p = icon.at(x, y); p && py + y < display_height && px + x < display_width)
                    screen[size_t(py + y) * display_width + px + x] = p;
    return screen;
}

std::string save_frame_png(const std::string& name, const Frame& frame) {
    std::string path = (std::filesystem::path(testing::TempDir()) / (name + ".png")).string();
    ScreenshotResult written = screenshot_write(frame, path);
    return written.ok ? written.name : written.error;
}
