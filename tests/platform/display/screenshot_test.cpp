/*
 * Writes screenshots of made-up frames and checks the files they leave behind. A synthetic frame
 * goes through the writer, and the result comes back by two routes: a hand-written chunk walk for
 * header, palette and aspect, and libpng for the pixel indices. Other cases check how an aspect
 * becomes a whole-number ratio, how numbered names are chosen, and what a failed write reports and
 * leaves on disk. Cases that touch the disk work in a directory of their own, which must be empty
 * at the start because the numbering depends on what is already there.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screenshot.h"

namespace {

namespace fs = std::filesystem;

// Each shifted byte is widened first, since a byte of 80h or more shifted left by 24 would not fit
// a signed int. Bytes 00 00 01 40 give 256 + 64 = 320.
uint32_t big_endian_32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// One chunk without its length and checksum fields; neither is kept.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks of a PNG file, read by hand so that the test does not trust libpng's writer.
std::vector<Chunk> read_chunks(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    // A file that cannot be opened reads as zero bytes, so it ends here too: an empty result means
    // missing, too short or not a PNG.
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return chunks;
    size_t at = 8;
    // Twelve bytes surround the data of a chunk: 4 of length, 4 of type and 4 of checksum, which
    // is skipped and not verified. A 13-byte IHDR at offset 8 therefore puts the next chunk at 8 +
    // 12 + 13 = 33.
    while (at + 12 <= file.size()) {
        uint32_t length = big_endian_32(&file[at]);
        // A chunk that claims more data than the file holds ends the walk; the whole chunks before
        // it are still returned.
        if (at + 12 + length > file.size()) break;
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

// Returns the first match as a pointer into the caller's vector, so it lasts only as long as that
// vector is unchanged; nullptr if there is none.
const Chunk* find_chunk(const std::vector<Chunk>& chunks, const std::string& type) {
    for (const Chunk& chunk : chunks)
        if (chunk.type == type) return &chunk;
    return nullptr;
}

// The palette indices of an indexed PNG, decoded by libpng without transforms.
bool read_indices(const fs::path& path, std::vector<uint8_t>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports a failure by jumping back here, so this must be
    // set before the first call that reads. The pointers used for the clean-up are assigned before
    // it and keep their values across the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_bytepp rows = png_get_rows(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    pixels.clear();
    // Taking width bytes from a row relies on 8 bits per pixel, as the identity transform leaves
    // packed pixels packed. The rows belong to the info structure, so they are copied before it is
    // destroyed.
    for (png_uint_32 y = 0; y < height; ++y) pixels.insert(pixels.end(), rows[y], rows[y] + width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

Frame test_frame(int width, int height, double pixel_aspect) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixel_aspect = pixel_aspect;
    frame.pixels.resize(size_t(width) * size_t(height));
    // The pattern differs from column to column and from row to row, so shifted or swapped rows
    // show up. It wraps at 256: x = 40, y = 10 gives 280 + 30 = 310, stored as 54.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(x * 7 + y * 3);
    // 256 entries of three bytes counting down: entry 0 is 255, 254, 253, and entry 85 wraps
    // within itself as 0, 255, 254.
    for (int i = 0; i < 768; ++i) frame.palette[size_t(i)] = uint8_t(255 - i % 256);
    return frame;
}

// A fresh directory per test, removed afterwards.
class ScreenshotDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Process number and test name together keep test processes running side by side out of
        // each other's files.
        dir = fs::temp_directory_path() /
              ("zov-screenshot-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process number can come round again, so leftovers of an interrupted run are cleared
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// ppu_x / ppu_y equals pixel_aspect in lowest terms: 9 / 16 = 0.5625.
struct ModeCase {
    int width, height;
    double pixel_aspect;
    uint32_t ppu_x, ppu_y;
};

// Each mode's resolution and its pixel's shape on a 4:3 monitor.
const ModeCase MODES[] = {
    {320, 200, 1.2,    6, 5},   // mode 13h: pixels 1.2 times as tall as wide
    {320, 240, 1.0,    1, 1},   // square pixels
    {360, 480, 0.5625, 9, 16},  // pixels wider than tall
    {320, 400, 0.6,    3, 5},
};

TEST_F(ScreenshotDir, WritesAnIndexedPngAtTheModesResolutionWithItsPixelAspect) {
    for (const ModeCase& mode : MODES) {
        SCOPED_TRACE(std::to_string(mode.width) + "x" + std::to_string(mode.height));
        Frame frame = test_frame(mode.width, mode.height, mode.pixel_aspect);
        // The name is the same for each mode, so from the second mode on the writer also has to
        // replace an existing file.
        fs::path path = dir / "shot.png";
        ScreenshotResult result = screenshot_write(frame, path.string());
        ASSERT_TRUE(result.ok) << result.error;

        std::vector<Chunk> chunks = read_chunks(path);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        const Chunk& header = chunks.front();
        // Four bytes of width, four of height and five single-byte fields. It is an ASSERT because
        // the lines below index into the data.
        ASSERT_EQ(header.data.size(), 13u);
        EXPECT_EQ(big_endian_32(&header.data[0]), uint32_t(mode.width));
        EXPECT_EQ(big_endian_32(&header.data[4]), uint32_t(mode.height));
        EXPECT_EQ(header.data[8], 8);  // bits per index
        EXPECT_EQ(header.data[9], 3);  // colour type: palette

        const Chunk* palette = find_chunk(chunks, "PLTE");
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(frame.palette.begin(), frame.palette.end()), palette->data);  // all 256 entries

        const Chunk* phys = find_chunk(chunks, "pHYs");
        ASSERT_NE(phys, nullptr);
        ASSERT_EQ(phys->data.size(), 9u);
        EXPECT_EQ(big_endian_32(&phys->data[0]), mode.ppu_x);
        EXPECT_EQ(big_endian_32(&phys->data[4]), mode.ppu_y);
        EXPECT_EQ(phys->data[8], 0);  // unit unknown: the numbers give the aspect only

        std::vector<uint8_t> pixels;
        ASSERT_TRUE(read_indices(path, pixels));
        EXPECT_EQ(pixels, frame.pixels);
    }
}

TEST(Screenshot, PixelsPerUnitAreTheSmallestWholeNumbersOfTheAspect) {
    struct Case {
        double aspect;
        uint32_t x, y;
    };
    // Fractions such as 1/3 and 5/6 have no exact double, so the expected small numbers come out
    // only if the search tolerates rounding.
    const Case cases[] = {
        {1.2, 6, 5}, {1.0, 1, 1}, {0.5625, 9, 16}, {2.4, 12, 5}, {1.0 / 3.0, 1, 3}, {5.0 / 6.0, 5, 6},
        {0.0, 1, 1}, {-1.2, 1, 1},  // no aspect at all: square
    };
    for (const Case& c : cases) {
        PixelsPerUnit ppu = pixels_per_unit(c.aspect);
        EXPECT_EQ(ppu.x, c.x) << c.aspect;
        EXPECT_EQ(ppu.y, c.y) << c.aspect;
    }
    // No small fraction equals this value, so only the closeness of the ratio is checked, not the
    // two numbers.
    PixelsPerUnit odd = pixels_per_unit(0.123456789);
    EXPECT_NEAR(double(odd.x) / double(odd.y), 0.123456789, 1e-6);
}

TEST_F(ScreenshotDir, SavesUnderTheNextFreeNumberedName) {
    // Number 2 is taken beforehand, so three saves must fill the gap at 1, step over 2 and go on
    // with 3 and 4.
    Frame frame = test_frame(320, 200, 1.2);
    { std::ofstream(dir / "zov0002.png") << "an earlier screenshot"; }

    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        ScreenshotResult result = screenshot_save(frame, dir.string());
        ASSERT_TRUE(result.ok) << result.error;
        names.push_back(fs::path(result.name).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"zov0001.png", "zov0003.png", "zov0004.png"}));
    std::ifstream earlier(dir / "zov0002.png");
    std::string kept((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "an earlier screenshot");
    EXPECT_EQ(read_chunks(dir / "zov0004.png").front().type, "IHDR");
}

TEST_F(ScreenshotDir, SavesInTheCurrentDirectoryByDefault) {
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    ScreenshotResult result = screenshot_save(test_frame(320, 200, 1.2));
    // The current directory belongs to the whole process. It is put back before the ASSERT, which
    // would leave the test at once, and before TearDown removes the directory.
    fs::current_path(previous);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.name, "zov0001.png");
    EXPECT_TRUE(fs::exists(dir / "zov0001.png"));
}

TEST_F(ScreenshotDir, FailuresNameTheFileAndTheCauseAndLeaveNoFile) {
    ScreenshotResult missing = screenshot_save(test_frame(320, 200, 1.2), (dir / "missing").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot write " + (dir / "missing" / "zov0001.png").string() + ": No such file or directory");

    Frame broken = test_frame(320, 200, 1.2);
    // 100 pixels where 320 x 200 needs 64000: the size no longer matches the frame's width and
    // height.
    broken.pixels.resize(100);
    ScreenshotResult result = screenshot_save(broken, dir.string());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("zov0001.png"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(dir / "zov0001.png"));

    Frame empty;
    EXPECT_FALSE(screenshot_write(empty, (dir / "empty.png").string()).ok);
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

}  // namespace
