// The VGA adapter: four 64 KB planes behind the A0000-AFFFF window, the
// sequencer, CRT, graphics and attribute controllers, Miscellaneous Output,
// Input Status 1 and the DAC; and render, which turns its state into a frame.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct VgaState {
    uint8_t planes[4][65536];
    uint8_t latches[4];
    uint8_t seq_index, seq[8];
    uint8_t crtc_index, crtc[32];
    uint8_t gc_index, gc[16];
    uint8_t attr_index, attr[32];
    bool attr_expect_index;
    uint8_t misc_output;
    uint8_t dac[256][3];            // 6-bit values
    uint8_t dac_write_index, dac_read_index, dac_component;
    uint16_t display_start_latched; // start address taken at the last vertical retrace
};
extern VgaState vga;

void vga_reset();                   // registers the ports and the window hook; power-on state
void vga_set_mode_13h();            // the register state BIOS mode 13h leaves
void vga_set_text_mode();           // the register state BIOS mode 3 leaves (not rendered)
uint8_t vga_window_read(uint32_t offset);
void vga_window_write(uint32_t offset, uint8_t value);

// A rendered screen: palette indices at the mode's resolution, the DAC
// expanded to 8 bits, and the pixel aspect (height / width of one pixel on a 4:3 monitor).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;    // width * height palette indices, row-major
    std::array<uint8_t, 768> palette{};  // 8-bit RGB per index
    double pixel_aspect = 1.0;
};
void vga_render(Frame& frame);
// The RGB bytes of a frame, 3 per pixel.
std::vector<uint8_t> frame_rgb(const Frame& frame);
