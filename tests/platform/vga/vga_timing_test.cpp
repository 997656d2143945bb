// Input Status 1 and the start-address latch against the machine clock.
#include <gtest/gtest.h>

#include "clock.h"
#include "memory.h"
#include "dos.h"
#include "ports.h"
#include "vga_test_support.h"

namespace {

constexpr uint8_t DISPLAY_OFF = 0x01;
constexpr uint8_t RETRACE = 0x08;

using VgaTiming = VgaTest;

// Moves the manual clock to dot `dot` of line `line` of frame `frame`,
// counted from the mode set at clock 0, for the 25.175 MHz modes with 800
// dots per line. A clock step is 21 dots: the cases keep clear of edges by more.
void move_to(uint64_t frame, uint32_t lines_per_frame, uint32_t line, uint32_t dot) {
    uint64_t dots = (frame * lines_per_frame + line) * 800 + dot;
    uint64_t target = (dots * PIT_HZ + 25'175'000 - 1) / 25'175'000;  // first clock at or after the dot
    clock_advance(target - clock_now());
}

struct StatusCase {
    uint32_t line, dot;
    uint8_t status;
};

TEST_F(VgaTiming, Mode13hInputStatusFollowsTheBeamThrough449LinesOf800Dots) {
    vga_set_mode_13h();
    // 640 dots and 400 lines shown; vertical retrace on lines 412 and 413.
    constexpr StatusCase CASES[] = {
        {0, 10, 0},            {0, 700, DISPLAY_OFF}, {199, 320, 0},
        {399, 600, 0},         {400, 10, DISPLAY_OFF}, {411, 400, DISPLAY_OFF},
        {412, 10, DISPLAY_OFF | RETRACE}, {413, 760, DISPLAY_OFF | RETRACE},
        {414, 10, DISPLAY_OFF}, {448, 760, DISPLAY_OFF},
    };
    for (uint64_t frame = 0; frame < 2; ++frame)
        for (const StatusCase& c : CASES) {
            move_to(frame, 449, c.line, c.dot);
            EXPECT_EQ(inp(INPUT_STATUS_1_PORT) & (DISPLAY_OFF | RETRACE), c.status)
                << "frame " << frame << " line " << c.line << " dot " << c.dot;
        }
}

struct RefreshCase {
    const char* name;
    bool planar_320x240;
    int retraces_in_a_second;
};

TEST_F(VgaTiming, VerticalRetraceComesAtTheRefreshRateOfTheProgrammedTiming) {
    constexpr RefreshCase CASES[] = {
        {"mode 13h, 70.1 Hz", false, 70},
        {"planar 320x240, 59.7 Hz", true, 59},
    };
    for (const RefreshCase& c : CASES) {
        SCOPED_TRACE(c.name);
        reset_machine_with_vga();
        if (c.planar_320x240) program_planar_320x240();
        else vga_set_mode_13h();
        int retraces = 0;
        bool in_retrace = false;
        for (uint64_t t = 0; t < PIT_HZ; t += 20) {  // 20 clocks: 422 dots, a quarter of the retrace
            clock_advance(20);
            bool now = inp(INPUT_STATUS_1_PORT) & RETRACE;
            retraces += now && !in_retrace;
            in_retrace = now;
        }
        EXPECT_EQ(retraces, c.retraces_in_a_second);
    }
}

uint16_t latched_start() {
    // The frame's first row shows the latched start: its address counter
    // value in mode 13h is a quarter of the linear offset.
    Frame frame;
    vga_render(frame);
    return uint16_t(frame.pixels[0] | (frame.pixels[1] << 8));
}

TEST_F(VgaTiming, StartAddressTakesEffectAtTheNextVerticalRetrace) {
    vga_set_mode_13h();
    // Each 4-pixel column of video memory names its own address counter value.
    for (uint32_t counter = 0; counter < 0x1000; ++counter) {
        mem_write8(VGA_WINDOW_START + counter * 4, uint8_t(counter));
        mem_write8(VGA_WINDOW_START + counter * 4 + 1, uint8_t(counter >> 8));
    }
    move_to(0, 449, 100, 0);
    write_crtc(CRTC_START_HIGH, 0x02);
    write_crtc(CRTC_START_LOW, 0x34);
    EXPECT_EQ(latched_start(), 0x0000) << "during the display";
    move_to(0, 449, 411, 700);
    EXPECT_EQ(latched_start(), 0x0000) << "just before the retrace";
    move_to(0, 449, 412, 1);
    EXPECT_EQ(latched_start(), 0x0234) << "once the retrace has begun";

    // Written during a retrace: the next one takes it.
    write_crtc(CRTC_START_LOW, 0x00);
    move_to(0, 449, 448, 0);
    EXPECT_EQ(latched_start(), 0x0234);
    move_to(1, 449, 413, 0);
    EXPECT_EQ(latched_start(), 0x0200);
}

TEST_F(VgaTiming, PollingAsThePlanarLibraryDoesSeesTheNewStartAfterTheRetrace) {
    program_planar_320x240();
    for (int p = 0; p < 4; ++p) vga_plane(p, 0x4B00) = 0x42;  // row 240 of the logical screen
    move_to(0, 527, 30, 0);
    while (inp(INPUT_STATUS_1_PORT) & DISPLAY_OFF) clock_advance(10);
    outpw(CRTC_INDEX_PORT, 0x000D);
    outpw(CRTC_INDEX_PORT, 0x4B0C);
    Frame frame;
    vga_render(frame);
    EXPECT_EQ(frame.pixels[0], 0) << "not before the retrace";
    while (!(inp(INPUT_STATUS_1_PORT) & RETRACE)) clock_advance(10);
    vga_render(frame);
    EXPECT_EQ(frame.pixels[0], 0x42);
}

}  // namespace
