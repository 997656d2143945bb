// PLANDEMO run in-process on a headless machine with a scripted keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios.h"
#include "clock.h"
#include "display.h"
#include "keyboard_controller.h"
#include "planar_fixture.h"
#include "plandemo.h"

namespace {

constexpr uint64_t KEY_GAP = PIT_HZ / 10;  // a key every tenth of a second

// Make and break codes, the grey arrows with their E0 prefix, one key after another.
std::vector<ScriptedKey> type_keys(const std::vector<std::vector<uint8_t>>& keys) {
    std::vector<ScriptedKey> script;
    uint64_t at = KEY_GAP;
    for (const auto& key : keys) {
        for (uint8_t code : key) script.push_back({at, code});
        at += KEY_GAP;
    }
    return script;
}

const std::vector<uint8_t> RIGHT = {0xE0, 0x4D, 0xE0, 0xCD}, LEFT = {0xE0, 0x4B, 0xE0, 0xCB};
const std::vector<uint8_t> DOWN = {0xE0, 0x50, 0xE0, 0xD0}, UP = {0xE0, 0x48, 0xE0, 0xC8};
const std::vector<uint8_t> S_KEY = {0x1F, 0x9F}, ESCAPE = {0x01, 0x81};

int run_demo(std::vector<std::string> arguments, const std::vector<std::vector<uint8_t>>& keys) {
    start_planar(0, 0);
    keyboard_script(type_keys(keys));
    arguments.insert(arguments.begin(), "plandemo");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    return plandemo_main(int(argv.size()), argv.data());
}

TEST(Plandemo, ScrollsTheDoubleBufferedWorldWithTheArrowKeys) {
    EXPECT_EQ(run_demo({}, {RIGHT, RIGHT, RIGHT, RIGHT, LEFT, DOWN, DOWN, UP, UP, UP, ESCAPE}), 0);
    EXPECT_EQ(planar_screen.mode_number, 1);
    EXPECT_EQ(planar_screen.split_active, 1);
    EXPECT_EQ(planar_screen.double_buffer_active, 1);
    EXPECT_EQ(planar_screen.view_x, 9);
    EXPECT_EQ(planar_screen.view_y, 0);  // clamped at the top
    EXPECT_EQ(bios_video_mode(), 3);
}

// The planes keep the last picture after the return to text mode.
TEST(Plandemo, DrawsTheWorldOnceAndCopiesItToTheSecondPage) {
    ASSERT_EQ(run_demo({}, {ESCAPE}), 0);
    const uint16_t page0 = planar_screen.page0_offset, page1 = planar_screen.page1_offset;
    EXPECT_EQ(page0, 16 * 100);
    EXPECT_EQ(page1, page0 + 288 * 100);
    EXPECT_EQ(page_pixel(page0, 0, 0), 15);    // the frame
    EXPECT_EQ(page_pixel(page0, 399, 287), 15);
    EXPECT_EQ(page_pixel(page0, 4, 3), 9);     // the checker background, row 3
    EXPECT_EQ(page_pixel(page0, 5, 3), 1);
    EXPECT_EQ(page_pixel(0, 319, 15), 8);      // the status line's background
    // Above the ball's rows the two pages hold the same picture.
    for (int p = 0; p < 4; ++p)
        for (int offset = 0; offset < 150 * 100; ++offset)
            ASSERT_EQ(vga_plane(p, page0 + offset), vga_plane(p, page1 + offset))
                << "plane " << p << " offset " << offset;
}

TEST(Plandemo, KeepsOnePageWhereTwoDoNotFit) {
    EXPECT_EQ(run_demo({"6"}, {DOWN, DOWN, RIGHT, ESCAPE}), 0);
    EXPECT_EQ(planar_screen.mode_number, 6);
    EXPECT_EQ(planar_screen.double_buffer_active, 0);
    EXPECT_EQ(planar_screen.view_column, 0);  // x 3 lies in column 0
}

TEST(Plandemo, TheSKeyHidesTheSplitScreenWhereTheModeAllowsIt) {
    EXPECT_EQ(run_demo({"1"}, {S_KEY, ESCAPE}), 0);
    EXPECT_EQ(planar_screen.split_rows, 0);
    EXPECT_EQ(run_demo({"5"}, {S_KEY, ESCAPE}), 0);
    EXPECT_EQ(planar_screen.split_rows, 16);
}

TEST(Plandemo, RunsInEveryMode) {
    for (int mode = 0; mode < 12; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        EXPECT_EQ(run_demo({std::to_string(mode)}, {RIGHT, DOWN, ESCAPE}), 0);
        EXPECT_EQ(planar_screen.mode_number, mode);
        EXPECT_EQ(planar_screen.view_column, 0);
        EXPECT_EQ(display_title(), "PLANDEMO - mode " + std::to_string(mode));
    }
}

TEST(Plandemo, RefusesAModeOutsideTheTable) {
    for (const char* argument : {"12", "-1", "one", "1x"}) {
        SCOPED_TRACE(argument);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_demo({argument}, {}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage: plandemo [mode], mode 0 to 11 (default 1)\n");
    }
}

}  // namespace
