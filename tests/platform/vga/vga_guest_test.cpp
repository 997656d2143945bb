// Guest code and native program code reaching the adapter as DOS programs
// do: INT 10h through the vector table, OUT to its ports, stores into the
// window, and intr/int86 from native code.
#include <gtest/gtest.h>

#include <vector>

#include "bios.h"
#include "cpu.h"
#include "dos.h"
#include "memory.h"
#include "vga_test_support.h"

namespace {

constexpr uint16_t CODE_SEGMENT = 0x2000;

// Far-calls bytes of guest code placed at 2000:0000; they end with RETF.
void run_guest(const std::vector<uint8_t>& code) {
    copy_to_guest(linear_address(CODE_SEGMENT, 0), code.data(), code.size());
    CpuState regs;
    call_far(MK_FP(CODE_SEGMENT, 0), regs);
}

using VgaGuest = VgaTest;

TEST_F(VgaGuest, GuestSetsMode13hPrintsAGlyphAndStoresAPixel) {
    bios_video_install();
    run_guest({
        0xB8, 0x13, 0x00,                    // mov ax, 0013h
        0xCD, 0x10,                          // int 10h
        0xB8, 0x41, 0x0E,                    // mov ax, 0E41h     teletype 'A'
        0xBB, 0x0C, 0x00,                    // mov bx, 000Ch     in colour 12
        0xCD, 0x10,                          // int 10h
        0xB8, 0x00, 0xA0,                    // mov ax, A000h
        0x8E, 0xC0,                          // mov es, ax
        0x26, 0xC6, 0x06, 0x05, 0x28, 0x2A,  // mov byte es:[2805h], 2Ah   pixel (5, 32)
        0xCB,                                // retf
    });
    EXPECT_EQ(bios_video_mode(), 0x13);
    std::vector<uint8_t> expected(320 * 200, 0);
    const uint8_t a_glyph[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (a_glyph[y] & (0x80 >> x)) expected[size_t(y * 320 + x)] = 0x0C;
    expected[32 * 320 + 5] = 0x2A;
    EXPECT_TRUE(frame_matches(render(), 320, 200, expected, "guest_mode_13h"));
}

TEST_F(VgaGuest, GuestSelectsAPlaneWithAWordOutputAndStoresIntoIt) {
    program_planar_320x240();
    run_guest({
        0xBA, 0xC4, 0x03,                    // mov dx, 03C4h
        0xB8, 0x02, 0x04,                    // mov ax, 0402h     Map Mask: plane 2
        0xEF,                                // out dx, ax
        0xB8, 0x00, 0xA0,                    // mov ax, A000h
        0x8E, 0xC0,                          // mov es, ax
        0x26, 0xC6, 0x06, 0xA5, 0x00, 0x77,  // mov byte es:[00A5h], 77h   row 2, column 5
        0xCB,                                // retf
    });
    std::vector<uint8_t> expected(320 * 240, 0);
    expected[2 * 320 + 5 * 4 + 2] = 0x77;
    EXPECT_TRUE(frame_matches(render(), 320, 240, expected, "guest_planar"));
}

TEST_F(VgaGuest, NativeCodeReachesTheVideoServicesThroughIntrAndInt86) {
    bios_video_install();
    REGS regs{};
    regs.x.ax = 0x0013;
    int86(0x10, &regs, &regs);
    EXPECT_EQ(bios_video_mode(), 0x13);

    REGPACK pack{};
    pack.r_ax = 0x1130;
    pack.r_bx = 0x0200;
    intr(0x10, &pack);
    EXPECT_EQ(MK_FP(pack.r_es, pack.r_bp), bios_font_8x14());
    EXPECT_EQ(pack.r_cx, 8);
}

}  // namespace
