// The register sets that the BIOS leaves after modes 3 and 13h, and the
// VGA's default 256-colour palette.
#include <cstring>

#include "vga.h"

namespace {

struct ModeRegisters {
    uint8_t misc;
    uint8_t seq[5];     // indexes 0-4
    uint8_t crtc[25];   // indexes 0-18h
    uint8_t gc[9];      // indexes 0-8
    uint8_t attr[21];   // indexes 0-14h
};

// clang-format off
constexpr ModeRegisters MODE_13H = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},                      // 8-dot clock, all planes, chain-4
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F,     // 320 pixels, 800 dots per line
     0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,     // rows scanned twice
     0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3,     // 400 of 449 lines, doubleword addressing
     0xFF},                                              // line compare 3FFh: no split
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},  // write mode 0, 256-colour shift, A0000 64 KB
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
     0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
     0x41, 0x00, 0x0F, 0x00, 0x00},                      // graphics, 8-bit colour
};

constexpr ModeRegisters MODE_3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},                      // 9-dot clock, planes 0-1, odd/even
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F,
     0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00,     // 16 scan lines per character row
     0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3,
     0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},  // odd/even, text at B8000
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
     0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// Entries 0-15: the sixteen EGA colours; 16-31: a grey ramp.
constexpr uint8_t DEFAULT_PALETTE_FIRST_32[32][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
    {0x00, 0x00, 0x00}, {0x05, 0x05, 0x05}, {0x08, 0x08, 0x08}, {0x0B, 0x0B, 0x0B},
    {0x0E, 0x0E, 0x0E}, {0x11, 0x11, 0x11}, {0x14, 0x14, 0x14}, {0x18, 0x18, 0x18},
    {0x1C, 0x1C, 0x1C}, {0x20, 0x20, 0x20}, {0x24, 0x24, 0x24}, {0x28, 0x28, 0x28},
    {0x2D, 0x2D, 0x2D}, {0x32, 0x32, 0x32}, {0x38, 0x38, 0x38}, {0x3F, 0x3F, 0x3F},
};

// Entries 32-247: nine blocks of 24 hues (high, medium, low intensity, each
// at high, medium and low saturation). A block runs round the colour circle
// blue - magenta - red - yellow - green - cyan through these five levels.
constexpr uint8_t HUE_LEVELS[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// clang-format on

constexpr int HUES_PER_BLOCK = 24;
constexpr int FIRST_HUE_ENTRY = 32;

void load_default_palette() {
    std::memset(vga.dac, 0, sizeof vga.dac);  // 248-255 stay black
    std::memcpy(vga.dac, DEFAULT_PALETTE_FIRST_32, sizeof DEFAULT_PALETTE_FIRST_32);
    for (int block = 0; block < 9; ++block) {
        const uint8_t* level = HUE_LEVELS[block];
        const uint8_t low = level[0], high = level[4];
        for (int hue = 0; hue < HUES_PER_BLOCK; ++hue) {
            // Six sextants of four steps: one component moves while the others hold.
            int step = hue % 4;
            uint8_t rgb[3];
            switch (hue / 4) {
            case 0: rgb[0] = level[step];     rgb[1] = low;             rgb[2] = high;            break;  // red rises
            case 1: rgb[0] = high;            rgb[1] = low;             rgb[2] = level[4 - step]; break;  // blue falls
            case 2: rgb[0] = high;            rgb[1] = level[step];     rgb[2] = low;             break;  // green rises
            case 3: rgb[0] = level[4 - step]; rgb[1] = high;            rgb[2] = low;             break;  // red falls
            case 4: rgb[0] = low;             rgb[1] = high;            rgb[2] = level[step];     break;  // blue rises
            default: rgb[0] = low;            rgb[1] = level[4 - step]; rgb[2] = high;            break;  // green falls
            }
            std::memcpy(vga.dac[FIRST_HUE_ENTRY + block * HUES_PER_BLOCK + hue], rgb, 3);
        }
    }
}

void load_registers(const ModeRegisters& mode) {
    vga_sync();
    vga.misc_output = mode.misc;
    std::memset(vga.seq, 0, sizeof vga.seq);
    std::memset(vga.crtc, 0, sizeof vga.crtc);
    std::memset(vga.gc, 0, sizeof vga.gc);
    std::memset(vga.attr, 0, sizeof vga.attr);
    std::memcpy(vga.seq, mode.seq, sizeof mode.seq);
    std::memcpy(vga.crtc, mode.crtc, sizeof mode.crtc);
    std::memcpy(vga.gc, mode.gc, sizeof mode.gc);
    std::memcpy(vga.attr, mode.attr, sizeof mode.attr);
    vga.attr_index = ATTR_PALETTE_SOURCE;
    vga.attr_expect_index = true;
    vga.dac_mask = 0xFF;
    load_default_palette();
    vga_restart_timing();
    vga.display_start_latched = vga_start_address_register();
}

}  // namespace

void vga_set_mode_13h() { load_registers(MODE_13H); }

void vga_set_text_mode() { load_registers(MODE_3); }

void vga_clear_planes() { std::memset(vga.plane_memory, 0, sizeof vga.plane_memory); }
