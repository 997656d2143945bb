/*
 * Checks the images compile_icon writes, the limit max_icon_height reports and the reordering
 * separate_planes does, against bytes and sizes worked out by hand. An image here is stores and
 * row steps, a far return, padding to a multiple of four and a four-byte trailer with width and
 * height; planar ones also carry code before each plane. Small icons are spelled out in
 * golden_cases, and expected_tall_image builds those too long to write down. The returned size can
 * exceed MAX_IMAGE_SIZE, so it is not always a count of bytes written.
 */
#include "code_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image_format.h"
#include "plane_separation.h"
#include "test_bytes.h"

namespace {

// Planar images start with PROLOGUE and PLANE0, and PLANE precedes each of the three later planes.
// Without stores or row steps that is 24 + 6 + 3 x 16 = 78 bytes; far return, one byte of padding
// and trailer make 84. The strings are joined without a blank, so from_hex must accept digit pairs
// that touch.
const std::string PROLOGUE = "8B CF C1 EF 02 80 E1 03 B4 11 D2 C4 88 E5 B0 02 BA C4 03 8B F7 C1 EB 02";
const std::string PLANE0 = "88 EC 80 E4 0F EF";
const std::string PLANE = "D0 C5 88 EC 80 E4 0F EF 80 FD 11 75 01 46 8B FE";

// The output buffer with a guard zone behind it: nothing may land there.
struct GuardedOutput {
    static constexpr size_t GUARD = 4096;
    static constexpr uint8_t GUARD_BYTE = 0xA5;
    // The image area is filled too, so a test can look for stray bytes between the image's end and
    // MAX_IMAGE_SIZE. Braces instead of round brackets would pick the vector's list constructor.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(MAX_IMAGE_SIZE + GUARD, GUARD_BYTE);
    uint8_t* data() { return bytes.data(); }
    // Sees only writes from MAX_IMAGE_SIZE on; stray bytes behind a short image need a check of
    // their own.
    bool guard_intact() const {
        for (size_t i = MAX_IMAGE_SIZE; i < bytes.size(); ++i)
            if (bytes[i] != GUARD_BYTE) return false;
        return true;
    }
};

// column must be below width, since the index is unchecked. The other pixels are 0, which the
// callers pass as mask, so the row compiles to a single store at column.
std::vector<uint8_t> one_pixel_row(int width, int column, uint8_t value) {
    std::vector<uint8_t> row(size_t(width), 0);
    row[size_t(column)] = value;
    return row;
}

// Starting at 1 keeps every pixel opaque under mask 0 and lets a value tell its index; beyond 255
// the cast would wrap to 0.
std::vector<uint8_t> counting(int count) {
    std::vector<uint8_t> pixels;
    for (int i = 1; i <= count; ++i) pixels.push_back(uint8_t(i));
    return pixels;
}

struct GoldenCase {
    const char* what;
    int width, height;
    std::vector<uint8_t> pixels;
    // The pixel value that gets no store: 0 vanishes under mask 0 but is stored under mask 255.
    uint8_t mask;
    // planes is 1 or 4. instruction_size is the widest store in bits: four opaque pixels take one
    // store at 32, two at 16 and four at 8.
    int16_t planes, instruction_size;
    std::string expected;
};

// (icon, options) -> the exact image, one row per worked example.
const std::vector<GoldenCase>& golden_cases() {
    // Each expected string is a whole image. The 3x2 case has 4 + 4 + 2 + 6 + 4 = 20 bytes of
    // stores and row step, far return and padding reach 24, and the trailer makes 28. A row step
    // stands between rows, even empty ones, but not after a plane's last row.
    static const std::vector<GoldenCase> cases = {
        {"1x1 mask pixel", 1, 1, {0}, 0, 1, 32, "CB 90 90 90 01 00 01 00"},
        {"4x1 opaque, -I32", 4, 1, {1, 2, 3, 4}, 0, 1, 32, "66 C7 45 00 01 02 03 04 CB 90 90 90 04 00 01 00"},
        {"4x1 opaque, -I16", 4, 1, {1, 2, 3, 4}, 0, 1, 16,
         "C7 85 00 00 01 02 C7 85 02 00 03 04 CB 90 90 90 04 00 01 00"},
        {"4x1 opaque, -I8", 4, 1, {1, 2, 3, 4}, 0, 1, 8,
         "C6 45 00 01 C6 45 01 02 C6 45 02 03 C6 45 03 04 CB 90 90 90 04 00 01 00"},
        {"3x2, too narrow for a dword", 3, 2, {5, 0, 6, 7, 8, 9}, 0, 1, 32,
         "C6 45 00 05 C6 45 02 06 03 FB C7 85 00 00 07 08 C6 45 02 09 CB 90 90 90 03 00 02 00"},
        {"5x1, dword at column 1", 5, 1, {0, 1, 2, 3, 4}, 0, 1, 32,
         "66 C7 45 01 01 02 03 04 CB 90 90 90 05 00 01 00"},
        {"6x1, five opaque from column 1", 6, 1, {0, 1, 2, 3, 4, 5}, 0, 1, 32,
         "66 C7 45 01 01 02 03 04 C6 45 05 05 CB 90 90 90 06 00 01 00"},
        {"6x1, mask 9", 6, 1, {1, 2, 3, 4, 5, 6}, 9, 1, 32,
         "66 C7 45 00 01 02 03 04 C7 85 04 00 05 06 CB 90 06 00 01 00"},
        {"mask 255 stores 0", 1, 1, {0}, 255, 1, 32, "C6 45 00 00 CB 90 90 90 01 00 01 00"},
        {"pixel at column 127: short form", 128, 1, one_pixel_row(128, 127, 0x2A), 0, 1, 32,
         "C6 45 7F 2A CB 90 90 90 80 00 01 00"},
        {"pixel at column 128: long form", 129, 1, one_pixel_row(129, 128, 0x2A), 0, 1, 32,
         "C6 85 80 00 2A CB 90 90 81 00 01 00"},
        {"row of mask pixels keeps its row step", 2, 3, {0, 0, 0, 0, 1, 0}, 0, 1, 32,
         "03 FB 03 FB C6 45 00 01 CB 90 90 90 02 00 03 00"},
        {"4x1 planar, mask pixels", 4, 1, {0, 0, 0, 0}, 0, 4, 32,
         PROLOGUE + PLANE0 + PLANE + PLANE + PLANE + "CB 90 04 00 01 00"},
        {"4x2 planar, mask pixels", 4, 2, std::vector<uint8_t>(8, 0), 0, 4, 32,
         PROLOGUE + PLANE0 + "03 FB" + PLANE + "03 FB" + PLANE + "03 FB" + PLANE + "03 FB" + "CB 90 04 00 02 00"},
        {"8x1 planar, -I32", 8, 1, counting(8), 0, 4, 32,
         PROLOGUE + PLANE0 + "C7 85 00 00 01 05" + PLANE + "C7 85 00 00 02 06" + PLANE + "C7 85 00 00 03 07" +
             PLANE + "C7 85 00 00 04 08" + "CB 90 08 00 01 00"},
        {"8x1 planar, -I8", 8, 1, counting(8), 0, 4, 8,
         PROLOGUE + PLANE0 + "C6 45 00 01 C6 45 01 05" + PLANE + "C6 45 00 02 C6 45 01 06" + PLANE +
             "C6 45 00 03 C6 45 01 07" + PLANE + "C6 45 00 04 C6 45 01 08" + "CB 90 08 00 01 00"},
        // Non-square planar: plane k, row r holds icon columns k and k+4 of row r.
        {"8x3 planar, non-square", 8, 3, counting(24), 0, 4, 32,
         PROLOGUE + PLANE0 + "C7 85 00 00 01 05 03 FB C7 85 00 00 09 0D 03 FB C7 85 00 00 11 15" + PLANE +
             "C7 85 00 00 02 06 03 FB C7 85 00 00 0A 0E 03 FB C7 85 00 00 12 16" + PLANE +
             "C7 85 00 00 03 07 03 FB C7 85 00 00 0B 0F 03 FB C7 85 00 00 13 17" + PLANE +
             "C7 85 00 00 04 08 03 FB C7 85 00 00 0C 10 03 FB C7 85 00 00 14 18" + "CB 90 08 00 03 00"},
        {"16x1 planar, dword per plane", 16, 1, counting(16), 0, 4, 32,
         PROLOGUE + PLANE0 + "66 C7 45 00 01 05 09 0D" + PLANE + "66 C7 45 00 02 06 0A 0E" + PLANE +
             "66 C7 45 00 03 07 0B 0F" + PLANE + "66 C7 45 00 04 08 0C 10" + "CB 90 10 00 01 00"},
    };
    return cases;
}

TEST(CompileIcon, WorkedExamplesByteForByte) {
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels = c.pixels;
        ASSERT_EQ(pixels.size(), size_t(c.width * c.height));
        GuardedOutput output;
        int64_t size = compile_icon(output.data(), pixels.data(), c.width, c.height, c.mask, c.planes,
                                    c.instruction_size);
        std::vector<uint8_t> expected = from_hex(c.expected);
        // Fatal, because size is the length read from the buffer next. A failure also ends the
        // loop, so later cases do not run.
        ASSERT_EQ(size, int64_t(expected.size()));
        EXPECT_EQ(to_hex(output.data(), size_t(size)), to_hex(expected));
        EXPECT_EQ(size % 4, 0);
        EXPECT_TRUE(output.guard_intact());
    }
}

TEST(CompileIcon, WideOpaqueRowUsesShortThenLongDwordForms) {
    std::vector<uint8_t> pixels(200, 7);
    GuardedOutput output;
    // Columns 0 to 124 take 32 stores x 8 = 256 bytes, columns 128 to 196 take 18 x 9 = 162,
    // together 418. Far return and one byte of padding reach 420, the trailer 424.
    ASSERT_EQ(compile_icon(output.data(), pixels.data(), 200, 1, 0, 1, 32), 424);
    const uint8_t* image = output.data();
    EXPECT_EQ(to_hex(image + 31 * 8, 8), "66 C7 45 7C 07 07 07 07");       // last short form, column 124
    EXPECT_EQ(to_hex(image + 32 * 8, 9), "66 C7 85 80 00 07 07 07 07");    // first long form, column 128
    EXPECT_EQ(to_hex(image + 32 * 8 + 17 * 9, 9), "66 C7 85 C4 00 07 07 07 07");  // column 196
    EXPECT_EQ(to_hex(image + 418, 6), "CB 90 C8 00 01 00");
}

TEST(CompileIcon, InstructionSizeLimitsTheWidestStore) {
    std::vector<uint8_t> icon(64 * 64);
    // Every seventh pixel is the mask value and the others lie between 1 and 200, so opaque runs
    // reach six pixels, enough for a dword store if the limit were ignored.
    for (size_t i = 0; i < icon.size(); ++i) icon[i] = uint8_t(i % 7 == 0 ? 0 : 1 + i % 200);
    for (int16_t instruction_size : {8, 16}) {
        std::vector<uint8_t> pixels = icon;
        GuardedOutput output;
        int64_t size = compile_icon(output.data(), pixels.data(), 64, 64, 0, 1, instruction_size);
        ASSERT_LE(size, int64_t(MAX_IMAGE_SIZE));
        // Walk the image sequence by sequence: row steps and stores until the far return.
        int64_t at = 0;
        // The walk goes by whole sequences because pixel values sit inside the stores: a pixel of
        // 3 equals the first byte of a row step. With one plane there is no prologue to skip.
        while (output.data()[at] != FAR_RETURN) {
            const uint8_t* sequence = output.data() + at;
            if (sequence[0] == ROW_STEP[0]) {
                at += 2;
                continue;
            }
            uint32_t length = store_length(sequence);
            // A length of 0 would leave at unchanged and the loop would never end.
            ASSERT_NE(length, 0u) << "at " << at;
            EXPECT_NE(sequence[0], OPERAND_SIZE_PREFIX) << "dword store at " << at;
            if (instruction_size == 8) {
                EXPECT_EQ(sequence[0], STORE_BYTE_OPCODE) << "at " << at;
            }
            at += length;
        }
    }
}

TEST(CompileIcon, PlanarWidthWordIsPlaneRowWidthTimesFour) {
    std::vector<uint8_t> pixels(10, 1);
    GuardedOutput output;
    // Ten pixels give 10 / 4 = 2 per plane row, and 2 x 4 = 8 goes into the trailer instead of 10.
    int64_t size = compile_icon(output.data(), pixels.data(), 10, 1, 0, 4, 32);
    ImageTrailer trailer = read_trailer(output.data(), size_t(size));
    EXPECT_EQ(trailer.width, 8);
    EXPECT_EQ(trailer.height, 1);
    EXPECT_TRUE(is_planar_image(output.data(), size_t(size)));
}

// A tall icon whose rows after the first are all alike: its image is the
// first row's stores, then a row step and the other rows' stores per row, the
// far return, padding and trailer.
std::vector<uint8_t> expected_tall_image(const std::string& first_row_hex, const std::string& other_row_hex,
                                         int width, int height) {
    // The vector grows without a limit, so it also gives the full size of images that do not fit
    // the buffer.
    std::vector<uint8_t> image = from_hex(first_row_hex);
    std::vector<uint8_t> row = from_hex(other_row_hex);
    for (int r = 1; r < height; ++r) {
        image.push_back(0x03);
        image.push_back(0xFB);
        image.insert(image.end(), row.begin(), row.end());
    }
    image.push_back(0xCB);
    while (image.size() % 4) image.push_back(0x90);
    for (int value : {width, height}) {
        image.push_back(uint8_t(value));
        image.push_back(uint8_t(value >> 8));
    }
    return image;
}

struct OverflowCase {
    const char* what;
    int16_t instruction_size;
    int width, height;
    // A first row of its own shifts the later sequences: five bytes of store put the two-byte row
    // steps at odd offsets, so the last one starts at 65535 and straddles the end.
    std::vector<uint8_t> first_row, other_row;
    std::string first_row_hex, other_row_hex;
};

TEST(CompileIcon, ImageTooLargeFillsTheBufferAndReturnsItsFullSize) {
    const std::vector<uint8_t> long_byte = one_pixel_row(129, 128, 9);
    // 32766 empty rows need 65530 bytes of row steps, and far return, padding and trailer bring
    // them to 65536; one row more gives 65540. With long byte stores the rows repeat every 7
    // bytes, so one store starts at 7 x 9362 = 65534 and only two of its bytes fit.
    const OverflowCase cases[] = {
        {"exactly 65536 bytes", 32, 1, 32766, {0}, {0}, "", ""},
        {"4 bytes too large: the trailer past the end", 32, 1, 32767, {0}, {0}, "", ""},
        {"row step split by the end", 32, 129, 32767, long_byte, std::vector<uint8_t>(129, 0), "C6 85 80 00 09", ""},
        {"long byte store split", 32, 129, 9366, long_byte, long_byte, "C6 85 80 00 09", "C6 85 80 00 09"},
        {"word store split", 32, 3, 5464, {9, 9, 9}, {9, 9, 9}, "C7 85 00 00 09 09 C6 45 02 09",
         "C7 85 00 00 09 09 C6 45 02 09"},
        {"word store split, -I16", 16, 3, 5464, {9, 9, 9}, {9, 9, 9}, "C7 85 00 00 09 09 C6 45 02 09",
         "C7 85 00 00 09 09 C6 45 02 09"},
        {"byte stores split, -I8", 8, 3, 4683, {9, 0, 9}, {9, 9, 9}, "C6 45 00 09 C6 45 02 09",
         "C6 45 00 09 C6 45 01 09 C6 45 02 09"},
        {"dword store split", 32, 5, 4683, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, "66 C7 45 00 09 09 09 09 C6 45 04 09",
         "66 C7 45 00 09 09 09 09 C6 45 04 09"},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels = c.first_row;
        for (int r = 1; r < c.height; ++r) pixels.insert(pixels.end(), c.other_row.begin(), c.other_row.end());
        std::vector<uint8_t> expected = expected_tall_image(c.first_row_hex, c.other_row_hex, c.width, c.height);
        GuardedOutput output;
        int64_t size = compile_icon(output.data(), pixels.data(), c.width, c.height, 0, 1, c.instruction_size);
        ASSERT_EQ(size, int64_t(expected.size()));
        // Only the part that fits can be compared with the buffer; the size was checked against
        // the full length.
        size_t written = std::min(expected.size(), size_t(MAX_IMAGE_SIZE));
        auto difference = std::mismatch(expected.begin(), expected.begin() + long(written), output.data());
        EXPECT_EQ(difference.first - expected.begin(), long(written)) << "first differing byte";
        EXPECT_TRUE(output.guard_intact());
    }
}

TEST(CompileIcon, HugeOpaqueIconCountsEveryByte) {
    // 256 x 256 opaque, byte stores only: 128 short (4 bytes) and 128 long (5 bytes) per row.
    std::vector<uint8_t> pixels(256 * 256, 1);
    GuardedOutput output;
    int64_t size = compile_icon(output.data(), pixels.data(), 256, 256, 0, 1, 8);
    // The sum is 295428, over four times the buffer, so counting has to go on after writing stops.
    EXPECT_EQ(size, 256 * 1152 + 255 * 2 + 1 + 1 + 4);
    EXPECT_TRUE(output.guard_intact());
}

// The buffer holds the image and nothing past it. Here a word store (6
// bytes) and a long doubleword store (9) end where the far return needs no
// padding: the word and byte stores the generator makes for the run's tail,
// and does not keep, reach past the trailer unless they are kept apart.
TEST(CompileIcon, NothingIsWrittenPastTheImage) {
    std::vector<uint8_t> pixels(132, 0);
    pixels[0] = pixels[1] = 5;                                      // a word store
    for (int column = 128; column < 132; ++column) pixels[column] = 6;  // a long dword store
    GuardedOutput output;
    int64_t size = compile_icon(output.data(), pixels.data(), 132, 1, 0, 1, 32);
    ASSERT_EQ(size, 6 + 9 + 1 + 4);
    EXPECT_EQ(to_hex(output.bytes.data(), size_t(size)), "C7 85 00 00 05 05 66 C7 85 80 00 06 06 06 06 CB 84 00 01 00");
    // guard_intact would miss these bytes, which lie before MAX_IMAGE_SIZE. The fatal check stops
    // at the first stray byte instead of reporting thousands.
    for (size_t i = size_t(size); i < MAX_IMAGE_SIZE; ++i)
        ASSERT_EQ(output.bytes[i], GuardedOutput::GUARD_BYTE) << "byte " << i << " written past the image";
}

// The tallest icon that compiles is the all-transparent one; one row more never fits.
TEST(CompileIcon, MaxIconHeightIsTheTallestThatFits) {
    struct HeightCase {
        int16_t plane_mode;
        int64_t width, expected_height;
    };
    // With four planes, 8182 rows take 78 bytes of plane code and 4 x 8181 x 2 = 65448 of row
    // steps; far return, padding and trailer make 65532. One row more adds eight bytes and no
    // longer fits.
    for (const HeightCase& c : {HeightCase{1, 1, 32766}, HeightCase{4, 4, 8182}}) {
        SCOPED_TRACE(testing::Message() << "plane mode " << c.plane_mode);
        int64_t height = max_icon_height(c.plane_mode);
        EXPECT_EQ(height, c.expected_height);
        for (int64_t rows : {height, height + 1}) {
            std::vector<uint8_t> pixels(size_t(c.width * rows), 0);
            GuardedOutput output;
            int64_t size = compile_icon(output.data(), pixels.data(), c.width, rows, 0, c.plane_mode, 32);
            EXPECT_EQ(size <= int64_t(MAX_IMAGE_SIZE), rows == height) << rows << " rows: " << size << " bytes";
        }
    }
}

TEST(SeparatePlanes, NonSquareIconGroupsColumnsByPlane) {
    // 8 x 3: pixel value = its index + 1.
    std::vector<uint8_t> pixels = counting(24);
    // Pixel i goes to plane i % 4, place i / 4: value 0A has index 9, so it comes third in plane
    // 1.
    separate_planes(pixels.data(), 8, 3);
    EXPECT_EQ(to_hex(pixels), to_hex(from_hex("01 05 09 0D 11 15  02 06 0A 0E 12 16  "
                                              "03 07 0B 0F 13 17  04 08 0C 10 14 18")));
}

TEST(SeparatePlanes, WidthNotAMultipleOfFourSplitsByIndex) {
    // 6 x 2: the flat array's every fourth pixel, not the icon's columns.
    std::vector<uint8_t> pixels = counting(12);
    // Value 07 has index 6, column 0 of the second row, yet 6 % 4 = 2 puts it in plane 2.
    separate_planes(pixels.data(), 6, 2);
    EXPECT_EQ(to_hex(pixels), to_hex(from_hex("01 05 09  02 06 0A  03 07 0B  04 08 0C")));
}

}  // namespace
