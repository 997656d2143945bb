// The VGA adapter: four 64 KB planes behind the A0000-AFFFF window, the
// sequencer, CRT, graphics and attribute controllers, Miscellaneous Output,
// Input Status 1 and the DAC; and render, which turns its state into a frame.
//
//   vga_ports.cpp    the register files and their ports
//   vga_memory.cpp   the window: chain-4, odd/even and planar addressing, latches, write modes
//   vga_timing.cpp   CRT timing from the registers: Input Status 1, start address at retrace
//   vga_render.cpp   the displayed picture
//   vga_modes.cpp    the register sets BIOS modes 3 and 13h leave, the default palette
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "memory.h"

// Ports of the adapter (colour addressing).
enum : uint16_t {
    ATTR_PORT = 0x3C0,            // attribute index / data (write), index (read)
    ATTR_DATA_READ_PORT = 0x3C1,
    MISC_WRITE_PORT = 0x3C2,
    SEQ_INDEX_PORT = 0x3C4,
    SEQ_DATA_PORT = 0x3C5,
    DAC_MASK_PORT = 0x3C6,
    DAC_READ_INDEX_PORT = 0x3C7,  // write: read index; read: DAC state
    DAC_WRITE_INDEX_PORT = 0x3C8,
    DAC_DATA_PORT = 0x3C9,
    MISC_READ_PORT = 0x3CC,
    GC_INDEX_PORT = 0x3CE,
    GC_DATA_PORT = 0x3CF,
    CRTC_INDEX_PORT = 0x3D4,
    CRTC_DATA_PORT = 0x3D5,
    INPUT_STATUS_1_PORT = 0x3DA,
};

// Register indexes the model gives an effect.
enum : uint8_t {
    SEQ_RESET = 0x00, SEQ_CLOCKING_MODE = 0x01, SEQ_MAP_MASK = 0x02, SEQ_MEMORY_MODE = 0x04,

    CRTC_HORIZONTAL_TOTAL = 0x00, CRTC_HORIZONTAL_DISPLAY_END = 0x01, CRTC_VERTICAL_TOTAL = 0x06,
    CRTC_OVERFLOW = 0x07, CRTC_PRESET_ROW_SCAN = 0x08, CRTC_MAX_SCAN_LINE = 0x09,
    CRTC_START_HIGH = 0x0C, CRTC_START_LOW = 0x0D, CRTC_VERTICAL_RETRACE_START = 0x10,
    CRTC_VERTICAL_RETRACE_END = 0x11, CRTC_VERTICAL_DISPLAY_END = 0x12, CRTC_OFFSET = 0x13,
    CRTC_UNDERLINE_LOCATION = 0x14, CRTC_MODE_CONTROL = 0x17, CRTC_LINE_COMPARE = 0x18,

    GC_SET_RESET = 0x00, GC_ENABLE_SET_RESET = 0x01, GC_COLOR_COMPARE = 0x02, GC_DATA_ROTATE = 0x03,
    GC_READ_MAP_SELECT = 0x04, GC_MODE = 0x05, GC_MISC = 0x06, GC_COLOR_DONT_CARE = 0x07, GC_BIT_MASK = 0x08,

    ATTR_MODE_CONTROL = 0x10, ATTR_OVERSCAN = 0x11, ATTR_COLOR_PLANE_ENABLE = 0x12,
    ATTR_PIXEL_PANNING = 0x13, ATTR_COLOR_SELECT = 0x14,
};

// Register bits the model gives an effect.
enum : uint8_t {
    SEQ_CLOCKING_8_DOT = 0x01, SEQ_CLOCKING_HALF_DOT_CLOCK = 0x08,
    SEQ_MEMORY_ODD_EVEN_OFF = 0x04, SEQ_MEMORY_CHAIN_4 = 0x08,
    MISC_CLOCK_SELECT = 0x0C,                     // 00: 25.175 MHz, 04: 28.322 MHz
    CRTC_PROTECT = 0x80,                          // in index 11h: indexes 0-7 read-only
    CRTC_OVERFLOW_LINE_COMPARE_8 = 0x10,          // the one bit of index 7 that protection spares
    CRTC_SCAN_DOUBLING = 0x80, CRTC_LINE_COMPARE_9 = 0x40, CRTC_ROW_SCAN_MASK = 0x1F,  // index 9
    CRTC_DOUBLEWORD = 0x40, CRTC_COUNT_BY_4 = 0x20,                   // index 14h
    CRTC_BYTE_MODE = 0x40, CRTC_ADDRESS_WRAP = 0x20, CRTC_COUNT_BY_2 = 0x08,  // index 17h
    GC_MODE_WRITE_MODE = 0x03, GC_MODE_READ_COMPARE = 0x08, GC_MODE_ODD_EVEN = 0x10,
    GC_MISC_GRAPHICS = 0x01, GC_MISC_MEMORY_MAP = 0x0C,
    ATTR_INDEX_MASK = 0x1F, ATTR_PALETTE_SOURCE = 0x20,  // in the index byte: display on
    ATTR_MODE_8_BIT = 0x40, ATTR_MODE_PANNING_COMPAT = 0x20,  // bit 5: no panning below the split
};

// CRT timing derived from the registers (see vga_timing.cpp). A plain
// aggregate, so that VgaState can be cleared as a block.
struct CrtTiming {
    uint32_t dot_hz;            // dot clock after the sequencer's divider
    uint32_t dots_per_line;     // horizontal total
    uint32_t lines_per_frame;   // vertical total
    uint32_t display_dots;      // horizontal display end
    uint32_t display_lines;     // vertical display end
    uint32_t retrace_start;     // first line of vertical retrace
    uint32_t retrace_lines;     // its length
    friend bool operator==(const CrtTiming&, const CrtTiming&) = default;
};

struct VgaState {
    uint8_t plane_memory[4 * 65536];  // byte a of plane p at vga_plane_index(a, p) (memory.h)
    uint8_t latches[4];
    uint8_t seq_index, seq[8];
    uint8_t crtc_index, crtc[32];
    uint8_t gc_index, gc[16];
    uint8_t attr_index, attr[32];   // attr_index keeps the palette-source bit (5)
    bool attr_expect_index;
    uint8_t misc_output;
    uint8_t dac[256][3];            // 6-bit values
    uint8_t dac_mask;
    uint8_t dac_write_index, dac_write_component;
    uint8_t dac_read_index, dac_read_component;
    bool dac_reading;               // the last index written was the read index
    uint16_t display_start_latched; // start address taken at the last vertical retrace
    // Timing: the frame that began at timing_epoch (PIT clocks) is frame 0;
    // retraces_counted vertical retraces have begun since then.
    CrtTiming timing;
    uint64_t timing_epoch;
    uint64_t retraces_counted;
};
extern VgaState vga;

// Byte `address` of plane `plane` (0-3).
inline uint8_t& vga_plane(int plane, uint32_t address) {
    return vga.plane_memory[vga_plane_index(address & 0xFFFF, uint32_t(plane) & 3)];
}

void vga_reset();                   // registers the ports and the window hook; power-on state (text mode)
void vga_set_mode_13h();            // the register state BIOS mode 13h leaves, default palette
void vga_set_text_mode();           // the register state BIOS mode 3 leaves (not rendered)
void vga_clear_planes();            // every byte of the four planes to 0

// The window A0000-AFFFF; offset 0-FFFFh. Reads load the latches.
uint8_t vga_window_read(uint32_t offset);
void vga_window_write(uint32_t offset, uint8_t value);
// A store of size 1-4 bytes (value little-endian), as that many vga_window_write
// calls in address order would leave the planes; plain writes under chain-4
// or planar addressing take one pass.
void vga_window_write_block(uint32_t offset, uint32_t value, uint32_t size);
// What a plain store into the window does now, for code that stores straight
// into plane memory: chain-4 with every plane enabled, or unchained with a
// Map Mask of one plane, each under write mode 0 with nothing between the
// CPU and the planes (no set/reset, rotate or logical function, Bit Mask FFh).
bool vga_direct_stores(VgaDirectStores& stores);

// Timing, all at the machine clock's now.
void vga_sync();                    // counts retraces since the last call; latches the start address
void vga_restart_timing();          // frame 0 begins now (after a mode set)
uint8_t vga_input_status_1();       // bit 0: not in the active display; bit 3: vertical retrace
CrtTiming vga_timing_from_registers();
uint16_t vga_start_address_register();  // start address of index 0Ch/0Dh plus byte panning
double vga_refresh_hz();

// A rendered screen: palette indices at the mode's resolution, the DAC
// expanded to 8 bits, and the pixel aspect (height / width of one pixel on a 4:3 monitor).
// Only the 256-colour organisation is rendered; a text or 16-colour mode
// gives an empty frame (width and height 0).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;    // width * height palette indices, row-major
    std::array<uint8_t, 768> palette{};  // 8-bit RGB per index
    double pixel_aspect = 1.0;
};
void vga_render(Frame& frame);
// The RGB bytes of a frame, 3 per pixel.
std::vector<uint8_t> frame_rgb(const Frame& frame);
