// What the adapter shows after split screen, panning and page flips: each
// rendered frame against one built here from the plane bytes.
#include <gtest/gtest.h>


#include "planar_draw.h"
#include "planar_fixture.h"
#include "split_screen.h"

namespace {

// The screen as the adapter should show it: rows above split_line from the
// view at (start, pan pixels), the rows from split_line on from offset 0 with no panning.
Frame expected_screen(uint16_t start, int pan, int split_line) {
    Frame frame;
    frame.width = planar_screen.screen_width;
    frame.height = planar_screen.screen_height;
    frame.pixels.resize(size_t(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            bool in_split = y >= split_line;
            int row_in_memory = in_split ? y - split_line : y;
            uint16_t row = uint16_t((in_split ? 0 : start) + row_in_memory * planar_screen.row_bytes);
            int column_x = in_split ? x : x + pan;
            frame.pixels[size_t(y) * frame.width + x] = vga_plane(column_x & 3, uint16_t(row + column_x / 4));
        }
    return frame;
}

Frame rendered() {
    Frame frame;
    vga_render(frame);
    return frame;
}

constexpr int NO_SPLIT = 1 << 30;

TEST(PlanarFrames, SplitScreenShowsTheStartOfVideoMemoryBelowTheSplitLine) {
    start_planar(1, 320);
    fill_planes_with_background();
    set_split_screen(200);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(3200, 0, 200), "split-screen"));
    hide_split_screen();
    EXPECT_TRUE(frames_match(rendered(), expected_screen(3200, 0, NO_SPLIT), "split-hidden"));
    adjust_split_screen(230);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(3200, 0, 230), "split-adjusted"));
}

// The adapter starts the split on the scan line after the line compare
// value: row L in the doubled modes (value 2L - 1), but row L + 1 where each
// row is one scan line (value L).
TEST(PlanarFrames, ASplitScreenInAModeWithoutDoubledRowsBeginsOneRowLower) {
    start_planar(6, 320);
    fill_planes_with_background();
    set_split_screen(440);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(3200, 0, 441), "split-mode-6"));
}

TEST(PlanarFrames, ViewStartPansByWholePixels) {
    start_planar(1, 640);
    fill_planes_with_background();
    for (int16_t x : {0, 1, 2, 3, 5, 318}) {
        SCOPED_TRACE(testing::Message() << "view x " << x);
        set_view_start(x, 3);
        uint16_t start = uint16_t(3 * 160 + x / 4);
        EXPECT_TRUE(frames_match(rendered(), expected_screen(start, x & 3, NO_SPLIT), "panned-view"));
    }
}

TEST(PlanarFrames, TheSplitScreenStaysUnpannedUnderAPannedView) {
    start_planar(1, 640);
    fill_planes_with_background();
    set_split_screen(200);
    set_view_start(7, 2);
    uint16_t start = uint16_t(planar_screen.page0_offset + 2 * 160 + 1);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(start, 3, 200), "panned-split"));
}

TEST(PlanarFrames, PageFlipShowsThePageThatWasDrawnHidden) {
    start_planar(1, 320);
    fill_planes_with_background();
    set_double_buffer(240);
    fill_rect(10, 10, 110, 60, planar_screen.hidden_page_offset, 4);
    page_flip(0, 0);
    EXPECT_EQ(planar_screen.visible_page_offset, 19200);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(19200, 0, NO_SPLIT), "flip-to-page-1"));
    EXPECT_EQ(rendered().pixels[20 * 320 + 50], 4);

    fill_rect(30, 30, 40, 40, planar_screen.hidden_page_offset, 5);
    page_flip(0, 0);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(0, 0, NO_SPLIT), "flip-to-page-0"));
    EXPECT_EQ(rendered().pixels[35 * 320 + 35], 5);
}

TEST(PlanarFrames, DoubleBufferingBehindASplitScreen) {
    start_planar(1, 400);
    fill_planes_with_background();
    set_split_screen(224);
    set_double_buffer(288);
    page_flip(6, 9);
    uint16_t start = uint16_t(planar_screen.page1_offset + 9 * 100 + 1);
    EXPECT_TRUE(frames_match(rendered(), expected_screen(start, 2, 224), "flip-with-split"));
}

}  // namespace
