// Whole runs of ZOVSHOW in-process: a headless machine, the manual clock and
// keys scripted from the moment the timed loop takes its start time.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "bios.h"
#include "clock.h"
#include "display.h"
#include "dos.h"
#include "keyboard_controller.h"
#include "keyboard_handler.h"
#include "service_snoop.h"
#include "vga.h"
#include "viewer_fixtures.h"
#include "zovshow.h"

namespace {

constexpr uint32_t PIT_PER_SERVICE_POINT = 4096;  // 16 service points per tick
constexpr uint8_t ESCAPE = 0x01, RIGHT = 0x4D, DOWN = 0x50;
constexpr uint8_t BREAK = 0x80;

// A key held from `from` to `to` ticks after the loop's start. One make code
// holds it: typematic repeats would only repeat what the table already says.
struct Hold {
    uint8_t code;
    double from, to;
};

class ZovshowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_machine(0, PIT_PER_SERVICE_POINT);
        VideoSnoop::install();
        TimeSnoop::install();
        keyboard_vector = getvect(9);
        screens_seen = 0;
        // The last graphics screen: what the user saw when the loop ended.
        VideoSnoop::before = [this](CpuState& cpu) {
            if (ax_of(cpu) == 0x0003 && bios_video_mode() != 3) {
                vga_render(frame);
                std::memcpy(dac.data(), vga.dac, sizeof vga.dac);
                ++screens_seen;
            }
        };
    }

    // Keys relative to the loop's start time; Escape ends the run at `escape_at` ticks.
    void script(std::vector<Hold> holds, double escape_at, uint64_t loop_start_pit = 0) {
        TimeSnoop::before = [=](CpuState&) {
            if (TimeSnoop::calls != 1) return;
            if (loop_start_pit) clock_use_manual(loop_start_pit, PIT_PER_SERVICE_POINT);
            uint64_t start = clock_now();
            auto at = [start](double ticks) { return start + uint64_t(ticks * PIT_CLOCKS_PER_TICK); };
            std::vector<ScriptedKey> keys;
            for (const Hold& h : holds) {
                keys.push_back({at(h.from), h.code});
                keys.push_back({at(h.to), uint8_t(h.code | BREAK)});
            }
            keys.push_back({at(escape_at), ESCAPE});
            keyboard_script(keys);
        };
    }

    void expect_normal_end(const ViewerOutput& r) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(bios_video_mode(), 3);
        EXPECT_EQ(getvect(9), keyboard_vector);
        EXPECT_EQ(screens_seen, 1);
    }

    void expect_screen(const std::vector<uint8_t>& expected, int width, int height, const char* name) {
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (frame.pixels[i] != expected[i] && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << i % width << ", " << i / width << ") is " << int(frame.pixels[i])
                              << ", expected " << int(expected[i]);
        if (wrong) ADD_FAILURE() << wrong << " pixels differ; the screen seen: " << save_frame_png(name, frame);
    }

    far_ptr keyboard_vector;
    Frame frame;
    std::array<uint8_t, 768> dac{};
    int screens_seen = 0;
    TempDirectory dir;
};

// The path of an image moved right, then down, one pixel per pass.
std::vector<std::pair<int, int>> right_then_down(int final_x, int final_y) {
    std::vector<std::pair<int, int>> path;
    for (int x = 0; x <= final_x; ++x) path.push_back({x, 8});
    for (int y = 9; y <= final_y; ++y) path.push_back({final_x, y});
    return path;
}

struct Kind {
    const char* name;
    bool planar;
    int height;
};
const Kind KINDS[] = {{"non-planar", false, 200}, {"planar", true, 240}};

std::vector<uint8_t> image_of(const Icon& icon, bool planar) { return planar ? planar_image(icon) : linear_image(icon); }

TEST_F(ZovshowRunTest, ShortRunEndsWithTheBannerOnly) {
    script({}, 1.0);
    std::string zov = dir.file("ball.zov", linear_image(patterned_icon(16, 16)));
    ViewerOutput r = run_zovshow({zov});
    EXPECT_EQ(r.out, banner() + banner());
    expect_normal_end(r);
    EXPECT_EQ(key_state[1], 1) << "the table is not cleared";
    EXPECT_FALSE(bios_key_waiting()) << "keys of the loop never reach the BIOS";
}

TEST_F(ZovshowRunTest, WithoutKeysEveryBlitIsAtZeroEight) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        SetUp();
        script({}, 2.0);
        Icon icon = patterned_icon(24, 20);
        ViewerOutput r = run_zovshow({dir.file("still.zov", image_of(icon, kind.planar))});
        expect_normal_end(r);
        EXPECT_GT(last_run.blit_count, 0);
        EXPECT_EQ(last_run.x, 0);
        EXPECT_EQ(last_run.y, 8);
        expect_screen(expected_screen(320, kind.height, icon, kind.planar, {{0, 8}}), 320, kind.height, "still");
    }
}

TEST_F(ZovshowRunTest, ScriptedMovesLeaveTrails) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        SetUp();
        script({{RIGHT, 0.5, 2.0}, {DOWN, 2.5, 4.0}}, 5.0);
        Icon icon = patterned_icon(20, 16);
        ViewerOutput r = run_zovshow({dir.file("moved.zov", image_of(icon, kind.planar))});
        expect_normal_end(r);
        int x = last_run.x, y = last_run.y;
        EXPECT_GT(x, 0);
        EXPECT_GT(y, 8);
        expect_screen(expected_screen(320, kind.height, icon, kind.planar, right_then_down(x, y)), 320, kind.height, "moved");
    }
}

TEST_F(ZovshowRunTest, RightAndDownTogetherOnlyMoveRight) {
    script({{RIGHT, 0.5, 2.0}, {DOWN, 0.5, 2.0}}, 3.0);
    Icon icon = patterned_icon(16, 16);
    ViewerOutput r = run_zovshow({dir.file("both.zov", linear_image(icon))});
    expect_normal_end(r);
    EXPECT_GT(last_run.x, 0);
    EXPECT_EQ(last_run.y, 8);
    expect_screen(expected_screen(320, 200, icon, false, right_then_down(last_run.x, 8)), 320, 200, "both");
}

TEST_F(ZovshowRunTest, ReportAfterOneSecond) {
    script({}, 20.0);
    std::string zov = dir.file("ball.zov", linear_image(patterned_icon(32, 32)));
    std::string name_after;
    ViewerOutput r = run_zovshow({zov}, &name_after);
    expect_normal_end(r);
    int32_t ticks = last_run.end_ticks - last_run.start_ticks;
    ASSERT_GE(ticks, 19);
    int32_t seconds = ticks * 10 / 182;
    char bps[64], pps[64];
    format_grouped(bps, last_run.blit_count / seconds);
    format_grouped(pps, last_run.blit_count / seconds * 32 * 32);
    std::string upper = zov;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_EQ(name_after, upper);
    EXPECT_EQ(display_title(), "ZOVSHOW - ball.zov");
    EXPECT_EQ(r.out, banner() + banner() + "Performance for " + upper + "\n" + bps + " blits / second (BPS) \n" + pps +
                         " pixels / second (PPS) \n");
}

TEST_F(ZovshowRunTest, RunAcrossMidnight) {
    // The loop starts 10 ticks before midnight and ends 10 after.
    script({}, 20.0, uint64_t(TICKS_PER_DAY - 10) * PIT_CLOCKS_PER_TICK);
    ViewerOutput r = run_zovshow({dir.file("night.zov", linear_image(patterned_icon(8, 8)))});
    expect_normal_end(r);
    EXPECT_GT(last_run.start_ticks, last_run.end_ticks) << "the count started again from 0";
    EXPECT_NE(r.out.find("blits / second (BPS)"), std::string::npos) << r.out;
}

TEST_F(ZovshowRunTest, PalfileReachesTheDac) {
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t((i * 5 + i / 3) % 64);
    script({}, 1.0);
    std::string zov = dir.file("ball.zov", linear_image(patterned_icon(8, 8)));
    ViewerOutput r = run_zovshow({zov, dir.file("ball.pal", palette)});
    expect_normal_end(r);
    EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.end()), palette);
}

TEST_F(ZovshowRunTest, WithoutPalfileTheDefaultPaletteStays) {
    script({}, 1.0);
    ViewerOutput r = run_zovshow({dir.file("ball.zov", planar_image(patterned_icon(8, 8)))});
    expect_normal_end(r);
    std::array<uint8_t, 768> shown = dac;

    reset_test_machine(0, VIEWER_PIT_PER_SERVICE_POINT);
    REGS regs{};
    regs.x.ax = 0x0013;
    int86(0x10, &regs, &regs);
    EXPECT_EQ(std::memcmp(shown.data(), vga.dac, sizeof vga.dac), 0);
}

TEST_F(ZovshowRunTest, ImageOf65536BytesLoadsWhole) {
    script({}, 1.0);
    ViewerOutput r = run_zovshow({dir.file("full.zov", padded_image(65536, 0x2F))});
    expect_normal_end(r);
    EXPECT_EQ(r.out, banner() + banner());
    EXPECT_EQ(last_run.image_width, 1);
    EXPECT_EQ(last_run.image_height, 1);
    EXPECT_EQ(frame.pixels[8 * 320], 0x2F);
}

// At (0, 8) the last rows of a 200-row image lie past A000:FFFF: they are
// dropped, as on a VGA that maps only A0000-AFFFF, and nothing holds them.
TEST_F(ZovshowRunTest, StoresBeyondTheWindowAreDropped) {
    script({}, 1.0);
    Icon icon = patterned_icon(64, 200);
    ViewerOutput r = run_zovshow({dir.file("tall.zov", linear_image(icon))});
    expect_normal_end(r);
    for (uint32_t a = 0xB0000; a < 0xB1000; ++a)
        ASSERT_EQ(peekb(uint16_t(a >> 4), uint16_t(a & 15)), 0xFF) << std::hex << "at " << a;
    expect_screen(expected_screen(320, 200, icon, false, {{0, 8}}), 320, 200, "tall");
}

TEST_F(ZovshowRunTest, BreakInTheTerminalEndsThroughTheNormalPath) {
    // At the start of the loop 20 ticks pass and a break is noted, as SIGINT does.
    TimeSnoop::after = [](CpuState&) {
        if (TimeSnoop::calls != 1) return;
        clock_advance(20ull * PIT_CLOCKS_PER_TICK);
        dos_note_break();
    };
    std::string zov = dir.file("ball.zov", linear_image(patterned_icon(8, 8)));
    ViewerOutput r = run_zovshow({zov});
    expect_normal_end(r);
    EXPECT_EQ(last_run.blit_count, 0);
    std::string upper = zov;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_EQ(r.out, banner() + banner() + "Performance for " + upper + "\n0 blits / second (BPS) \n0 pixels / second (PPS) \n");
}

// A tap: the press and the release reach the controller together. The
// keyboard's byte time keeps them a millisecond apart, so the loop sees the
// key held for a pass at least and moves the image (a service point here
// takes a small step of the clock, as a real one takes little time).
TEST_F(ZovshowRunTest, ATapMovesTheImage) {
    TimeSnoop::before = [](CpuState&) {
        if (TimeSnoop::calls != 1) return;
        clock_use_manual(clock_now(), 64);
        uint64_t start = clock_now();
        keyboard_script({{start + 1000, RIGHT}, {start + 1000, uint8_t(RIGHT | BREAK)},
                         {start + 2 * PIT_CLOCKS_PER_TICK, ESCAPE}});
    };
    std::string zov = dir.file("ball.zov", linear_image(patterned_icon(16, 16)));
    ViewerOutput r = run_zovshow({zov});
    expect_normal_end(r);
    EXPECT_GE(last_run.x, 1) << "the tap was never seen held";
    EXPECT_EQ(key_state[RIGHT], 0) << "the release came too";
}

}  // namespace
