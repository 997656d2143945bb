// Split screen, double buffering, view start and clip rectangle: the values
// they leave in the screen state and in the CRT and attribute controllers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "clock.h"
#include "dos.h"
#include "machine.h"
#include "planar_fixture.h"
#include "ports.h"
#include "split_screen.h"
#include "planar_ports.h"
#include "test_machine.h"

namespace {

struct SplitCase {
    int16_t mode, width, line;
    uint16_t line_compare;
    // Registers 07h and 09h hold other timing bits too, so whole bytes are listed: a change that
    // overwrote those bits would fail here even if the line compare came out right.
    uint8_t line_compare_low, overflow, max_scan_line;  // CRTC 18h, 07h, 09h afterwards
    int16_t split_rows;
    uint16_t page0_offset;
    int16_t logical_height, max_scroll_y;
};

// Doubled modes (0 to 4) program 2 * line - 1; bit 8 goes to 07h bit 4, bit 9 to 09h bit 6.
const SplitCase SPLIT_CASES[] = {
    {1, 320, 200, 399, 0x8F, 0x3E, 0x01, 40, 3200, 779, 579},
    {6, 320, 440, 440, 0xB8, 0x3E, 0x00, 40, 3200, 779, 339},
    {6, 320, 200, 200, 0xC8, 0x2E, 0x00, 280, 22400, 539, 339},
    {1, 320, -5, 1023, 0xFF, 0x3E, 0x41, 240, 19200, 579, 579},  // taken as row 0
    {1, 320, 0, 1023, 0xFF, 0x3E, 0x41, 240, 19200, 579, 579},
    {4, 376, 270, 539, 0x1B, 0xE0, 0x61, 12, 1128, 685, 415},
    {8, 360, 400, 400, 0x90, 0x3E, 0x00, 80, 7200, 648, 248},
};

TEST(SetSplitScreen, ProgramsLineCompareAndMovesThePageBehindTheSplitArea) {
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " line " << c.line);
        start_planar(c.mode, c.width);
        // Moves the view to column 2 of row 4 first, so that the checks of the start address and
        // view_column pass only if the split set-up resets them.
        set_view_start(8, 4);
        planar_screen.screen_op_error = 1;
        set_split_screen(c.line);

        EXPECT_EQ(line_compare_register(), c.line_compare);
        EXPECT_EQ(vga.crtc[0x18], c.line_compare_low);
        EXPECT_EQ(vga.crtc[0x07], c.overflow);
        EXPECT_EQ(vga.crtc[0x09], c.max_scan_line);
        EXPECT_EQ(planar_screen.split_active, 1);
        EXPECT_EQ(planar_screen.split_line, c.line < 0 ? 0 : c.line);
        EXPECT_EQ(planar_screen.split_rows, c.split_rows);
        EXPECT_EQ(planar_screen.page0_offset, c.page0_offset);
        EXPECT_EQ(planar_screen.page1_offset, c.page0_offset);
        EXPECT_EQ(planar_screen.logical_height, c.logical_height);
        EXPECT_EQ(planar_screen.max_scroll_y, c.max_scroll_y);
        EXPECT_EQ(planar_screen.clip_bottom, c.logical_height);  // lowered with the logical height
        EXPECT_EQ(start_address_register(), c.page0_offset);
        EXPECT_EQ(pixel_panning_register(), 0);
        EXPECT_TRUE(vga.attr[0x10] & 0x20) << "pixel panning mode keeps the split screen unpanned";
        EXPECT_EQ(planar_screen.view_column, 0);
        EXPECT_EQ(planar_screen.free_offset, uint16_t(planar_screen.row_bytes * planar_screen.screen_height));
        EXPECT_EQ(planar_screen.screen_op_error, 0);
    }
}

TEST(SetSplitScreen, KeepsAClipBottomThatLiesAboveTheNewLogicalHeight) {
    start_planar(1, 320);
    set_clip_rect(0, 0, 80, 100);
    set_split_screen(200);
    EXPECT_EQ(planar_screen.clip_bottom, 100);
}

// One split screen in mode 1 (row 200), then each operation in turn.
struct SplitStep {
    const char* operation;
    std::function<void()> run;
    uint16_t line_compare;
    int16_t split_rows, max_scroll_y;
};

TEST(SplitScreenOperations, HideShowAndAdjustMoveTheLineCompareInTurn) {
    start_planar(1, 320);
    set_split_screen(200);
    // The steps build on one another, so their order matters. Hiding moves the compare to the last
    // scan line, 2 * 240 - 1 = 479, and max_scroll_y drops to 779 - 240 = 539. Adjusting to a row
    // above the one set up leaves the split where it was, at 220, yet counts as a success.
    // Adjusting a hidden split screen brings it back: row 230 gives 2 * 230 - 1 = 459 and 10 rows.
    const SplitStep steps[] = {
        {"hide", [] { hide_split_screen(); }, 479, 0, 539},
        {"show", [] { show_split_screen(); }, 399, 40, 579},
        {"adjust down to 220", [] { adjust_split_screen(220); }, 439, 20, 559},
        {"adjust above the row set up", [] { adjust_split_screen(150); }, 439, 20, 559},
        {"adjust back to 200", [] { adjust_split_screen(200); }, 399, 40, 579},
        {"hide again", [] { hide_split_screen(); }, 479, 0, 539},
        {"adjust while hidden", [] { adjust_split_screen(230); }, 459, 10, 549},
    };
    for (const SplitStep& step : steps) {
        SCOPED_TRACE(step.operation);
        planar_screen.screen_op_error = 1;
        step.run();
        EXPECT_EQ(line_compare_register(), step.line_compare);
        EXPECT_EQ(planar_screen.split_rows, step.split_rows);
        EXPECT_EQ(planar_screen.max_scroll_y, step.max_scroll_y);
        EXPECT_EQ(planar_screen.split_line, 200);
        EXPECT_EQ(planar_screen.screen_op_error, 0);
    }
}

// A refused operation sets screen_op_error and changes nothing else, not even a port.
struct RefusalCase {
    const char* name;
    int16_t mode;
    std::function<void()> before, refused;
};

// A split screen has to be set up before double buffering, and a second set-up of either is
// refused until the next mode set. Modes 5 and 7 accept a split screen but refuse to hide, show or
// adjust it afterwards, so there the set-up belongs to the preparation and has to succeed.
const RefusalCase REFUSALS[] = {
    {"second split screen", 1, [] { set_split_screen(200); }, [] { set_split_screen(100); }},
    {"split screen after double buffering", 1, [] { set_double_buffer(240); }, [] { set_split_screen(200); }},
    {"second double buffer", 1, [] { set_double_buffer(240); }, [] { set_double_buffer(100); }},
    {"page height 0", 1, [] {}, [] { set_double_buffer(0); }},
    {"negative page height", 1, [] {}, [] { set_double_buffer(-3); }},
    {"hide without split screen", 1, [] {}, [] { hide_split_screen(); }},
    {"show without split screen", 1, [] {}, [] { show_split_screen(); }},
    {"adjust without split screen", 1, [] {}, [] { adjust_split_screen(220); }},
    {"hide in mode 5", 5, [] { set_split_screen(380); }, [] { hide_split_screen(); }},
    {"show in mode 7", 7, [] { set_split_screen(380); }, [] { show_split_screen(); }},
    {"adjust in mode 5", 5, [] { set_split_screen(380); }, [] { adjust_split_screen(390); }},
};

TEST(ScreenOperations, RefusalsSetTheErrorAndTouchNothingElse) {
    for (const RefusalCase& c : REFUSALS) {
        SCOPED_TRACE(c.name);
        start_planar(c.mode, 320);
        c.before();
        // If the preparation had failed, the error would already be set and the refusal would
        // prove nothing.
        ASSERT_EQ(planar_screen.screen_op_error, 0);
        ScreenState expected;
        // A byte copy takes the padding along, which plain assignment need not do, so the memcmp
        // below compares like with like.
        std::memcpy(&expected, &planar_screen, sizeof expected);
        expected.screen_op_error = 1;

        ports_start_log();
        c.refused();
        ports_stop_log();
        EXPECT_TRUE(ports_log().empty());
        EXPECT_EQ(planar_screen.screen_op_error, 1);
        EXPECT_EQ(std::memcmp(&expected, &planar_screen, sizeof expected), 0);
    }
}

TEST(ScreenOperations, ASuccessfulOperationClearsTheErrorAndSetClipRectLeavesIt) {
    start_planar(1, 320);
    set_double_buffer(0);
    set_clip_rect(1, 2, 3, 4);
    EXPECT_EQ(planar_screen.screen_op_error, 1);
    page_flip(0, 0);
    EXPECT_EQ(planar_screen.screen_op_error, 0);
}

// rows is the page height granted: the request, but at most half the logical height, so that both
// pages fit. In mode 1 at width 320 a request for 1000 gets 819 / 2 = 409 rows, page 1 at 409 * 80
// = 32720 and free memory from 65440.
struct DoubleBufferCase {
    const char* name;
    int16_t width;
    std::function<void()> before;
    int16_t page_height, rows;
    uint16_t visible, hidden, free;
    // The page rows less the screen rows above the split: 300 - 200 = 100 behind a split at 200,
    // but 300 - 240 = 60 once it is hidden. It is negative when a page is shorter than the view,
    // as 1 - 240 = -239.
    int16_t max_scroll_y;
};

const DoubleBufferCase DOUBLE_BUFFER_CASES[] = {
    {"screen-sized pages", 320, [] {}, 240, 240, 0, 19200, 38400, 0},
    {"at most half the logical height", 320, [] {}, 1000, 409, 0, 32720, 65440, 169},
    {"one row", 320, [] {}, 1, 1, 0, 80, 160, -239},
    {"behind a split screen", 320, [] { set_split_screen(200); }, 300, 300, 3200, 27200, 51200, 100},
    {"behind a hidden split screen", 320, [] { set_split_screen(200); hide_split_screen(); }, 300, 300, 3200, 27200,
     51200, 60},
    {"wide logical screen", 640, [] {}, 1000, 204, 0, 32640, 65280, -36},
};

TEST(SetDoubleBuffer, LaysOutTwoPagesBehindPageZero) {
    for (const DoubleBufferCase& c : DOUBLE_BUFFER_CASES) {
        SCOPED_TRACE(c.name);
        start_planar(1, c.width);
        c.before();
        EXPECT_EQ(set_double_buffer(c.page_height), c.rows);
        EXPECT_EQ(planar_screen.logical_height, c.rows);
        EXPECT_EQ(planar_screen.clip_bottom, c.rows);
        EXPECT_EQ(planar_screen.visible_page_offset, c.visible);
        EXPECT_EQ(planar_screen.page1_offset, c.hidden);
        EXPECT_EQ(planar_screen.hidden_page_offset, c.hidden);
        EXPECT_EQ(planar_screen.free_offset, c.free);
        EXPECT_EQ(planar_screen.max_scroll_y, c.max_scroll_y);
        // Stays 0 while page 0 is on the screen; page_flip makes it 1 when page 1 is shown.
        EXPECT_EQ(planar_screen.hidden_page, 0);
        EXPECT_EQ(planar_screen.double_buffer_active, 1);
        EXPECT_EQ(planar_screen.screen_op_error, 0);
    }
}

TEST(SetDoubleBuffer, KeepsAClipBottomThatLiesAboveThePageHeight) {
    start_planar(1, 320);
    set_clip_rect(0, 0, 80, 100);
    set_double_buffer(240);
    EXPECT_EQ(planar_screen.clip_bottom, 100);
}

struct ViewStep {
    const char* operation;
    std::function<void()> run;
    // Page offset + y * row_bytes + x / 4: page_flip(5, 10) into page 1 gives 19200 + 10 * 80 + 1
    // = 20001.
    uint16_t start;
    // The register takes two steps for a pixel in this mode, so it holds 2 * (x & 3): x 5 gives 2,
    // x 3 gives 6.
    uint8_t panning;
    uint16_t visible;
    // page_flip stores view_x and view_y while double buffering is on; set_view_start changes
    // view_column but leaves those two alone.
    int16_t hidden_page, view_x, view_y, view_column;
};

void expect_view_steps(const std::vector<ViewStep>& steps) {
    for (const ViewStep& step : steps) {
        SCOPED_TRACE(step.operation);
        planar_screen.screen_op_error = 1;
        step.run();
        EXPECT_EQ(start_address_register(), step.start);
        EXPECT_EQ(vga.display_start_latched, step.start) << "the call returns at the retrace that takes the start";
        EXPECT_EQ(pixel_panning_register(), step.panning);
        EXPECT_EQ(planar_screen.visible_page_offset, step.visible);
        EXPECT_EQ(planar_screen.hidden_page, step.hidden_page);
        EXPECT_EQ(planar_screen.view_x, step.view_x);
        EXPECT_EQ(planar_screen.view_y, step.view_y);
        EXPECT_EQ(planar_screen.view_column, step.view_column);
        EXPECT_EQ(planar_screen.screen_op_error, 0);
    }
}

TEST(PageFlip, ExchangesThePagesAndSetsTheViewInTheNewOne) {
    start_planar(1, 320);
    set_double_buffer(240);
    expect_view_steps({
        {"flip to (5, 10)", [] { page_flip(5, 10); }, 20001, 2, 19200, 1, 5, 10, 1},
        {"flip back to (0, 0)", [] { page_flip(0, 0); }, 0, 0, 0, 0, 0, 0, 0},
        {"view (13, 2)", [] { set_view_start(13, 2); }, 163, 2, 0, 0, 0, 0, 3},
        {"flip to (6, 1)", [] { page_flip(6, 1); }, 19281, 4, 19200, 1, 6, 1, 1},
        {"view (3, 0)", [] { set_view_start(3, 0); }, 19200, 6, 19200, 1, 6, 1, 0},
    });
    EXPECT_EQ(planar_screen.hidden_page_offset, 0);
}

TEST(PageFlip, WithoutDoubleBufferingMovesTheViewOnPageZero) {
    start_planar(1, 640);
    // With no second page, page_flip just moves the view, and view_x and view_y stay 0. The far
    // corner is max_scroll_x 320 and max_scroll_y 169: 169 * 160 + 80 = 27120.
    expect_view_steps({
        {"flip to (7, 3)", [] { page_flip(7, 3); }, 481, 6, 0, 0, 0, 0, 1},
        {"view at the far corner", [] { set_view_start(320, 169); }, 27120, 0, 0, 0, 0, 0, 80},
    });
}

TEST(SetViewStart, CountsFromTheMainPageBehindASplitScreen) {
    start_planar(1, 320);
    set_split_screen(200);
    // The start counts from page0_offset, 3200, although visible_page_offset is still 0 without
    // double buffering: row 579 begins at 3200 + 579 * 80 = 49520.
    expect_view_steps({
        {"flip to (0, 0)", [] { page_flip(0, 0); }, 3200, 0, 0, 0, 0, 0, 0},
        {"view (2, 579)", [] { set_view_start(2, 579); }, 49520, 4, 0, 0, 0, 0, 0},
    });
}

TEST(SetClipRect, StoresTheCornersInOrder) {
    start_planar(1, 320);
    // Horizontal clip limits count bytes of four pixels, so the default right edge of a 320-pixel
    // row is 80.
    EXPECT_EQ(planar_screen.clip_right, 80);
    EXPECT_EQ(planar_screen.clip_bottom, 819);
    set_clip_rect(100, 50, 10, 5);
    EXPECT_EQ(planar_screen.clip_left, 10);
    EXPECT_EQ(planar_screen.clip_top, 5);
    EXPECT_EQ(planar_screen.clip_right, 100);
    EXPECT_EQ(planar_screen.clip_bottom, 50);
    // The two axes are sorted separately, and negative limits are kept as they are.
    set_clip_rect(-4, 7, 3, -9);
    EXPECT_EQ(planar_screen.clip_left, -4);
    EXPECT_EQ(planar_screen.clip_top, -9);
    EXPECT_EQ(planar_screen.clip_right, 3);
    EXPECT_EQ(planar_screen.clip_bottom, 7);
}

// The waits, from many points of the frame and from inside a retrace: the
// line compare is written just after Input Status 1 turned to retrace, the
// start address outside blanking, and both return in a retrace.
TEST(RetraceWaits, UpdatesStartAtTheEdgesTheAdapterNeeds) {
    start_planar(1, 320);
    for (int phase = 0; phase < 40; ++phase) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        clock_advance(997 * phase);
        // Odd rounds begin inside a vertical retrace (bit 3), where a wait for the bit alone would
        // return at once, at an unknown point of the retrace.
        if (phase % 2)
            while (!(inp(planar_io::INPUT_STATUS_1) & 0x08)) {}

        ports_start_log();
        program_line_compare(0x2AB);
        ports_stop_log();
        std::vector<PortTransfer> log = ports_log();
        size_t first_write = 0;
        while (first_write < log.size() && !log[first_write].is_write) ++first_write;
        // It takes two polls to see an edge, one outside the retrace and then one inside it. The
        // assertion also keeps the indices below in range.
        ASSERT_GE(first_write, 2u);
        for (size_t i = 0; i < first_write; ++i) ASSERT_EQ(log[i].port, planar_io::INPUT_STATUS_1);
        EXPECT_FALSE(log[first_write - 2].value & 0x08);
        EXPECT_TRUE(log[first_write - 1].value & 0x08);
        EXPECT_EQ(line_compare_register(), 0x2AB);

        if (phase % 2)
            while (!(inp(planar_io::INPUT_STATUS_1) & 0x01)) {}
        ports_start_log();
        set_display_start(0x1234, 6);
        ports_stop_log();
        log = ports_log();
        first_write = 0;
        while (first_write < log.size() && !log[first_write].is_write) ++first_write;
        ASSERT_GE(first_write, 1u);
        EXPECT_FALSE(log[first_write - 1].value & 0x01) << "written outside blanking";
        // 33h selects attribute register 13h with bit 5 kept on; with that bit off the palette is
        // cut off from the display. The status poll just before also makes port 3C0h expect an
        // index again.
        const std::vector<std::pair<uint16_t, uint8_t>> expected_writes = {
            {0x3C0, 0x33}, {0x3C0, 6}, {0x3D4, 0x0D}, {0x3D5, 0x34}, {0x3D4, 0x0C}, {0x3D5, 0x12}};
        ASSERT_GE(log.size(), first_write + expected_writes.size() + 1);
        for (size_t i = 0; i < expected_writes.size(); ++i) {
            EXPECT_TRUE(log[first_write + i].is_write);
            EXPECT_EQ(log[first_write + i].port, expected_writes[i].first);
            EXPECT_EQ(log[first_write + i].value, expected_writes[i].second);
        }
        EXPECT_EQ(log.back().port, planar_io::INPUT_STATUS_1);
        EXPECT_TRUE(log.back().value & 0x08) << "returns in the retrace that takes the start";
        EXPECT_EQ(vga.display_start_latched, 0x1234);
    }
}

// An adapter whose status never changes (here: a clock that never moves)
// must not hang the program: the waits give up after a bounded number of polls.
TEST(RetraceWaits, GiveUpWhenTheStatusNeverChanges) {
    // With 0 as the second argument the clock stands still at port accesses, so start_planar,
    // which passes 2, cannot be used here.
    reset_test_machine(0, 0);
    planar_set_mode(1, 320);
    set_double_buffer(240);
    page_flip(5, 10);
    EXPECT_EQ(start_address_register(), 20001);
    EXPECT_EQ(planar_screen.visible_page_offset, 19200);
}

}  // namespace
