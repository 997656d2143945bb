/*
 * Checks a planar mode set from three sides: the numbers left in planar_screen, the order of the
 * port transfers, and the size of the rendered picture. The fixture resets the machine and hooks
 * the BIOS video service, so a test can count the calls, read the mode asked for, or alter video
 * memory between the BIOS mode set and the library's own steps. Expected transfers are compared
 * with the end of the port log, which leaves out whatever came before them.
 */
#include "planar_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bios.h"
#include "machine.h"
#include "dos.h"
#include "ports.h"
#include "service_snoop.h"
#include "test_machine.h"
#include "vga.h"

namespace {

class PlanarModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_machine();
        VideoSnoop::install();
    }
};

// The offset register counts units of 8 pixels, so the width is rounded down: 330 / 8 = 41,
// row_bytes 2 * 41 = 82, logical_width 328, logical_height 65536 / 82 = 799. A width below the
// screen's is replaced by the screen width. The scroll limits are logical size less screen size
// and go negative when memory holds fewer rows than the screen, as 409 - 564 = -155.
struct WorkedValues {
    int16_t mode, requested_width;
    int16_t screen_width, screen_height;
    uint8_t offset_register;
    int16_t row_bytes, logical_width, logical_height, max_scroll_x, max_scroll_y;
    // The offset just behind one screen, row_bytes * screen_height, cut to 16 bits: 160 * 564 =
    // 90240 becomes 24704.
    uint16_t result;
};

const WorkedValues WORKED_VALUES[] = {
    // mode width  screen     offset rows lwidth lheight scrollx scrolly result
    {1,    320,   320, 240,  40,    80,  320,   819,    0,      579,    19200},
    {1,    640,   320, 240,  80,    160, 640,   409,    320,    169,    38400},
    {1,    330,   320, 240,  41,    82,  328,   799,    8,      559,    19680},  // rounded down to 8
    {1,    100,   320, 240,  40,    80,  320,   819,    0,      579,    19200},  // below the screen width
    {1,    0,     320, 240,  40,    80,  320,   819,    0,      579,    19200},
    {4,    376,   376, 282,  47,    94,  376,   697,    0,      415,    26508},
    {11,   376,   376, 564,  47,    94,  376,   697,    0,      133,    53016},
    {11,   640,   376, 564,  80,    160, 640,   409,    264,    -155,   24704},  // fewer rows than the screen
    {1,    2047,  320, 240,  255,   510, 2040,  128,    1720,   -112,   56864},  // the widest the offset register holds
};

TEST_F(PlanarModeTest, WorkedValuesOfTheScreenState) {
    for (const WorkedValues& w : WORKED_VALUES) {
        SCOPED_TRACE(testing::Message() << "mode " << w.mode << " width " << w.requested_width);
        EXPECT_EQ(uint16_t(planar_set_mode(w.mode, w.requested_width)), w.result);
        EXPECT_EQ(planar_screen.mode_number, w.mode);
        EXPECT_EQ(planar_screen.mode_active, 1);
        EXPECT_EQ(planar_screen.screen_width, w.screen_width);
        EXPECT_EQ(planar_screen.screen_width_bytes, w.screen_width / 4);
        EXPECT_EQ(planar_screen.screen_height, w.screen_height);
        EXPECT_EQ(vga.crtc[0x13], w.offset_register);
        EXPECT_EQ(planar_screen.row_bytes, w.row_bytes);
        EXPECT_EQ(planar_screen.logical_width, w.logical_width);
        EXPECT_EQ(planar_screen.logical_height, w.logical_height);
        EXPECT_EQ(planar_screen.max_scroll_x, w.max_scroll_x);
        EXPECT_EQ(planar_screen.max_scroll_y, w.max_scroll_y);
        EXPECT_EQ(planar_screen.free_offset, w.result);
        EXPECT_EQ(planar_screen.clip_left, 0);
        EXPECT_EQ(planar_screen.clip_top, 0);
        // Clip columns are bytes, four pixels wide, so the right edge is row_bytes and not
        // logical_width.
        EXPECT_EQ(planar_screen.clip_right, w.row_bytes);
        EXPECT_EQ(planar_screen.clip_bottom, w.logical_height);
        EXPECT_EQ(planar_screen.page0_offset, 0);
        EXPECT_EQ(planar_screen.page1_offset, 0);
        EXPECT_EQ(planar_screen.split_active, 0);
    }
}

// The resolution the adapter shows follows from the CRT values of each record.
TEST_F(PlanarModeTest, EveryModeShowsItsResolution) {
    struct Shown { int width, height; uint8_t double_scan; };
    const Shown shown[PLANAR_MODE_COUNT] = {
        {320, 200, 1}, {320, 240, 1}, {360, 200, 1}, {360, 240, 1}, {376, 282, 1}, {320, 400, 0},
        {320, 480, 0}, {360, 400, 0}, {360, 480, 0}, {360, 360, 0}, {376, 308, 0}, {376, 564, 0},
    };
    for (int16_t mode = 0; mode < PLANAR_MODE_COUNT; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        planar_set_mode(mode, 0);
        EXPECT_EQ(planar_screen.screen_width, shown[mode].width);
        EXPECT_EQ(planar_screen.screen_height, shown[mode].height);
        EXPECT_EQ(planar_screen.double_scan, shown[mode].double_scan);
        // These three values turn off chain-4, doubleword and word addressing, so that consecutive
        // bytes of a plane are shown one after another.
        EXPECT_EQ(vga.seq[0x04], 0x06);
        EXPECT_EQ(vga.crtc[0x14], 0x00);
        EXPECT_EQ(vga.crtc[0x17], 0xE3);
        Frame frame;
        vga_render(frame);
        EXPECT_EQ(frame.width, shown[mode].width);
        EXPECT_EQ(frame.height, shown[mode].height);
    }
}

enum class Bus { write, read, write_back };  // write_back: the value read, bit 7 cleared
struct Transfer {
    uint16_t port;
    uint8_t value;
    Bus kind = Bus::write;
};
struct CrtPair {
    uint8_t index, value;
};

// Everything planar_set_mode(mode, 320) sends after the BIOS mode set, in bus order.
std::vector<Transfer> expected_sequence(uint8_t misc_output, const std::vector<CrtPair>& crtc_pairs) {
    // Chain-4 goes off first. The sequencer is then held in reset (00h = 01h) while the clock
    // selection in 3C2h may change, and released with 03h.
    std::vector<Transfer> out = {{0x3C4, 0x04}, {0x3C5, 0x06}, {0x3C4, 0x00}, {0x3C5, 0x01}};
    if (misc_output) out.push_back({0x3C2, misc_output});
    // Bit 7 of 11h locks CRT registers 00h to 07h. It is cleared by a read and a write-back before
    // the pairs, or the new 06h and 07h would have no effect. The value of a read entry is not
    // compared.
    out.insert(out.end(), {{0x3C4, 0x00}, {0x3C5, 0x03}, {0x3D4, 0x11}, {0x3D5, 0, Bus::read}, {0x3D5, 0, Bus::write_back}});
    for (const CrtPair& pair : crtc_pairs) out.insert(out.end(), {{0x3D4, pair.index}, {0x3D5, pair.value}});
    // The map mask opens all four planes for the clear, then the row offset is set: 320 / 8 = 40,
    // or 28h.
    out.insert(out.end(), {{0x3C4, 0x02}, {0x3C5, 0x0F}, {0x3D4, 0x13}, {0x3D5, 0x28}});
    return out;
}

void expect_log_ends_with(const std::vector<Transfer>& expected) {
    const std::vector<PortTransfer>& log = ports_log();
    // Guards the subtraction below, which would wrap round for a log shorter than the expected
    // sequence.
    ASSERT_GE(log.size(), expected.size());
    size_t start = log.size() - expected.size();
    uint8_t value_read = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const PortTransfer& t = log[start + i];
        SCOPED_TRACE(testing::Message() << "transfer " << i);
        EXPECT_EQ(t.port, expected[i].port);
        EXPECT_EQ(t.is_write, expected[i].kind != Bus::read);
        switch (expected[i].kind) {
        case Bus::read: value_read = t.value; break;
        case Bus::write_back: EXPECT_EQ(t.value, value_read & 0x7F); break;
        case Bus::write: EXPECT_EQ(t.value, expected[i].value); break;
        }
    }
}

TEST_F(PlanarModeTest, Mode1HardwareSequence) {
    ports_start_log();
    planar_set_mode(1, 320);
    ports_stop_log();
    // ACh sets the lock bit in 11h again, so 06h and 07h have to stand before it in the list.
    expect_log_ends_with(expected_sequence(0xE3, {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
                                                  {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}));
    EXPECT_EQ(vga.misc_output, 0xE3);
}

TEST_F(PlanarModeTest, Mode0KeepsMiscOutputAndWritesTwoCrtRegisters) {
    ports_start_log();
    planar_set_mode(0, 320);
    ports_stop_log();
    // The 0 means that no 3C2h write is expected. The loop then searches the whole log, since a
    // write before the compared tail would escape the first check.
    expect_log_ends_with(expected_sequence(0, {{0x14, 0x00}, {0x17, 0xE3}}));
    for (const PortTransfer& t : ports_log()) EXPECT_FALSE(t.is_write && t.port == 0x3C2);
}

TEST_F(PlanarModeTest, StartsFromBiosMode13h) {
    int bios_mode_seen = -1;
    // AX holds function 00h, set mode, in AH and mode 13h in AL.
    VideoSnoop::before = [&](CpuState& cpu) { bios_mode_seen = ax_of(cpu); };
    planar_set_mode(1, 320);
    EXPECT_EQ(VideoSnoop::calls, 1);
    EXPECT_EQ(bios_mode_seen, 0x0013);
    EXPECT_EQ(bios_video_mode(), 0x13);
}

// The BIOS mode set clears memory itself: fill the planes after it, so only
// the library's own clear can empty them.
TEST_F(PlanarModeTest, ClearsAllFourPlanesAndLeavesTheMapMaskOpen) {
    VideoSnoop::after = [](CpuState&) { std::memset(vga.plane_memory, 0xAA, sizeof vga.plane_memory); };
    planar_set_mode(1, 320);
    EXPECT_EQ(vga.seq[0x02], 0x0F);
    for (int plane = 0; plane < 4; ++plane) {
        int zeros = 0;
        for (uint32_t a = 0; a < 65536; ++a) zeros += vga_plane(plane, a) == 0;
        EXPECT_EQ(zeros, 65536) << "plane " << plane;
    }
}

struct RefusedSetUp {
    int16_t mode, requested_width;
};
// 2048 / 8 = 256 is one more than the 8-bit offset register holds; 2047 gives 255 and is accepted
// above.
const RefusedSetUp REFUSED_SET_UPS[] = {
    {12, 320}, {-1, 320}, {32767, 320}, {-32768, 320},
    {1, 2048}, {0, 4096}, {11, 32767},  // rows wider than the offset register can show
};

TEST_F(PlanarModeTest, RefusedSetUpsTouchNothing) {
    for (const RefusedSetUp& r : REFUSED_SET_UPS) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " width " << r.requested_width);
        // A valid mode comes first, so that the zeros below are the work of the refusal and
        // double_scan has a 1 to keep.
        planar_set_mode(4, 640);
        VideoSnoop::calls = 0;
        ports_start_log();
        EXPECT_EQ(planar_set_mode(r.mode, r.requested_width), -1);
        ports_stop_log();
        EXPECT_TRUE(ports_log().empty());
        EXPECT_EQ(VideoSnoop::calls, 0);
        EXPECT_EQ(planar_screen.mode_active, 0);
        EXPECT_EQ(planar_screen.mode_number, 0);
        EXPECT_EQ(planar_screen.row_bytes, 0);
        EXPECT_EQ(planar_screen.screen_width, 0);
        EXPECT_EQ(planar_screen.free_offset, 0);
        EXPECT_EQ(planar_screen.clip_bottom, 0);
        EXPECT_EQ(planar_screen.double_scan, 1);  // kept from mode 4
    }
}

// A later width change beyond the register takes the fallback, as one below the screen does.
TEST_F(PlanarModeTest, LogicalWidthBeyondTheRegisterTakesTheFallback) {
    planar_set_mode(1, 320);
    // 640 is the fallback for the refused 2048: 640 / 8 = 80, 160 bytes a row, and 160 * 240 =
    // 38400 as the result.
    EXPECT_EQ(uint16_t(apply_logical_width(2048, 640)), 38400);
    EXPECT_EQ(vga.crtc[0x13], 80);
    EXPECT_EQ(planar_screen.row_bytes, 160);
    EXPECT_EQ(planar_screen.logical_width, 640);
}

TEST_F(PlanarModeTest, SetUpEndsSplitScreenAndPaging) {
    planar_set_mode(1, 320);
    // The fields are set by hand, so the test rests on planar_set_mode alone and not on the split
    // screen or paging code.
    planar_screen.split_active = 1;
    planar_screen.split_line = 100;
    planar_screen.double_buffer_active = 1;
    planar_screen.hidden_page = 1;
    planar_screen.page1_offset = 19200;
    planar_screen.view_x = 12;
    planar_set_mode(1, 320);
    EXPECT_EQ(planar_screen.split_active, 0);
    EXPECT_EQ(planar_screen.split_line, 0);
    EXPECT_EQ(planar_screen.double_buffer_active, 0);
    EXPECT_EQ(planar_screen.hidden_page, 0);
    EXPECT_EQ(planar_screen.page1_offset, 0);
    EXPECT_EQ(planar_screen.view_x, 0);
}

TEST_F(PlanarModeTest, RestoreTextModeLeavesTheScreenState) {
    planar_set_mode(1, 640);
    // A copy to compare with, since planar_screen is the live state. Keeping that state lets a
    // program still read its page offsets after the return to text mode.
    ScreenState before = planar_screen;
    int bios_mode_asked = -1;
    VideoSnoop::before = [&](CpuState& cpu) { bios_mode_asked = ax_of(cpu); };
    restore_text_mode();
    EXPECT_EQ(bios_mode_asked, 0x0003);
    EXPECT_EQ(bios_video_mode(), 3);
    EXPECT_EQ(planar_screen.mode_number, before.mode_number);
    EXPECT_EQ(planar_screen.mode_active, before.mode_active);
    EXPECT_EQ(planar_screen.row_bytes, before.row_bytes);
    EXPECT_EQ(planar_screen.logical_width, before.logical_width);
    EXPECT_EQ(planar_screen.free_offset, before.free_offset);
    EXPECT_EQ(planar_screen.clip_bottom, before.clip_bottom);
}

}  // namespace
