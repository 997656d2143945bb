// The bundled samples: the committed files are what the generator script
// writes, and each compiles with the options the demo gives it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "code_generator.h"
#include "image_format.h"
#include "temp_directory.h"

namespace {

const std::filesystem::path SAMPLES = std::filesystem::path(ZOV_SOURCE_DIR) / "samples";

// A file that cannot be opened reads as an empty string, so a missing sample shows up as a
// mismatch or a wrong size at the caller.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Samples, CommittedFilesAreTheGeneratorsOutput) {
    // Runs an empty program: a nonzero status means that the shell found no working python3.
    if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    TempDirectory dir;
    std::string command = "python3 '" ZOV_SOURCE_DIR "/scripts/make-samples.py' '" + dir.path.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(entry.path()), read_file(SAMPLES / name));
        ++files;
    }
    // Without the count, a script that wrote nothing would pass, as the loop above would compare
    // nothing.
    EXPECT_EQ(files, 6);
}

TEST(Samples, PalfileHoldsSixBitDacValues) {
    std::string palette = read_file(SAMPLES / "ZOV.PAL");
    // 256 colours of three bytes each; colour 7 therefore starts at byte 21.
    ASSERT_EQ(palette.size(), 768u);
    // The cast matters where char is signed: a byte of 200 would read as -56 and pass as below 63.
    for (char value : palette) EXPECT_LE(uint8_t(value), 63);
    // ZOVSHOW writes its text in colour 7: light grey, as in the VGA's default palette.
    EXPECT_EQ(palette.substr(7 * 3, 3), std::string(3, char(42)));
}

struct SampleCase {
    const char* name;
    int width, height;
    int16_t plane_mode, instruction_size;
    bool opaque;
};

TEST(Samples, EachCompilesToAnImageThatFits) {
    const SampleCase cases[] = {
        {"BALL.ICN", 32, 32, 1, 32, false},
        {"SHIP.ICN", 48, 24, 1, 32, false},
        {"PANEL.ICN", 160, 100, 1, 16, true},
        {"RING.ICN", 64, 64, 4, 32, false},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pixels = read_file(SAMPLES / c.name);
        // compile_icon gets no length, only width and height, so a short file must stop the test
        // here.
        ASSERT_EQ(pixels.size(), size_t(c.width * c.height));
        // 0 is the mask value handed to compile_icon below, so an opaque sample is one without a
        // zero byte.
        EXPECT_EQ(pixels.find('\0') == std::string::npos, c.opaque);
        std::vector<uint8_t> output(MAX_IMAGE_SIZE);
        int64_t size = compile_icon(output.data(), reinterpret_cast<uint8_t*>(pixels.data()), c.width, c.height, 0,
                                    c.plane_mode, c.instruction_size);
        // Must hold before the reads below, which take size as the length of valid bytes in
        // output.
        ASSERT_LE(size, int64_t(MAX_IMAGE_SIZE));
        EXPECT_EQ(is_planar_image(output.data(), size_t(size)), c.plane_mode == 4);
        ImageTrailer trailer = read_trailer(output.data(), size_t(size));
        EXPECT_EQ(trailer.width, c.width);
        EXPECT_EQ(trailer.height, c.height);
    }
}

}  // namespace
