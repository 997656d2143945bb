// The picture the adapter sends to the monitor, in the 256-colour organisation.
//
// Each character clock fetches one address from all four planes and shows
// the four bytes as four pixels, plane 0 first. Per scan line:
//
//   address counter  starts at the start address latched at the last retrace;
//                    +1 per character clock (per 2 or 4 with count-by-2/4),
//                    +2 x Offset per character row
//   memory address   byte mode: the counter; word mode: counter << 1 with bit 13
//                    or 15 in bit 0; doubleword mode: counter << 2 with bits 14-15 in bits 0-1,
//                    so that mode 13h reads the chain-4 bytes at every fourth address
//   character row    Maximum Scan Line + 1 scan lines, each shown twice with scan doubling
//   line compare     the scan line after it restarts at address 0 and row scan 0,
//                    unpanned when Attribute Mode Control bit 5 is set (so the
//                    doubled modes' value 2L - 1 splits at row L, and a mode of
//                    single-scanned rows with value L splits at row L + 1)
//   pixel panning    drops the first (value / 2) pixels of every line
//
// A frame row is the first scan line of its character row, so mode 13h
// gives 320 x 200 and the planar 320x240 mode 320 x 240.
#include <cstddef>

#include "vga.h"

namespace {

enum class Addressing : uint8_t { byte, word, doubleword };

constexpr int PIXELS_PER_CHARACTER = 4;

uint32_t bit(uint8_t value, int from, int to) { return uint32_t((value >> from) & 1) << to; }

uint8_t expand_6_to_8_bits(uint8_t value) { return uint8_t((value << 2) | (value >> 4)); }

struct ScanOut {
    Addressing addressing;
    int word_wrap_bit;          // 13 or 15: the counter bit that word mode puts in address bit 0
    int count_shift;            // log2 of character clocks per counter step
    uint8_t pixel_mask;         // the DAC's mask
};

uint16_t memory_address(const ScanOut& scan, uint16_t counter) {
    switch (scan.addressing) {
    case Addressing::byte: return counter;
    case Addressing::word: return uint16_t((counter << 1) | ((counter >> scan.word_wrap_bit) & 1));
    default:               return uint16_t((counter << 2) | (counter >> 14));
    }
}

void scan_row(const ScanOut& scan, uint16_t row_address, int panning, uint8_t* out, int width) {
    // One address per character clock, its four planes in turn; panning starts part-way in.
    unsigned shown = unsigned(panning);
    for (int x = 0; x < width;) {
        unsigned character = shown / PIXELS_PER_CHARACTER;
        uint16_t address = memory_address(scan, uint16_t(row_address + (character >> scan.count_shift)));
        for (unsigned plane = shown % PIXELS_PER_CHARACTER; plane < PIXELS_PER_CHARACTER && x < width; ++plane) {
            out[x++] = vga_plane(plane, address) & scan.pixel_mask;
            ++shown;
        }
    }
}

}  // namespace

void vga_render(Frame& frame) {
    vga_sync();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) frame.palette[size_t(i * 3 + c)] = expand_6_to_8_bits(vga.dac[i][c]);

    const uint8_t* crtc = vga.crtc;
    bool graphics = vga.gc[GC_MISC] & GC_MISC_GRAPHICS;
    if (!graphics || !(vga.attr[ATTR_MODE_CONTROL] & ATTR_MODE_8_BIT)) {
        frame.width = frame.height = 0;
        frame.pixels.clear();
        return;
    }

    int max_scan_line = crtc[CRTC_MAX_SCAN_LINE] & CRTC_ROW_SCAN_MASK;
    bool scan_doubling = crtc[CRTC_MAX_SCAN_LINE] & CRTC_SCAN_DOUBLING;
    int lines_per_row = (max_scan_line + 1) * (scan_doubling ? 2 : 1);
    frame.width = (crtc[CRTC_HORIZONTAL_DISPLAY_END] + 1) * PIXELS_PER_CHARACTER;
    frame.height = int(vga_timing_from_registers().display_lines) / lines_per_row;
    frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
    frame.pixel_aspect = frame.height ? 3.0 * frame.width / (4.0 * frame.height) : 1.0;

    // With the palette source bit clear the screen shows only the overscan colour.
    if (!(vga.attr_index & ATTR_PALETTE_SOURCE)) {
        frame.pixels.assign(frame.pixels.size(), uint8_t(vga.attr[ATTR_OVERSCAN] & vga.dac_mask));
        return;
    }

    ScanOut scan;
    if (crtc[CRTC_UNDERLINE_LOCATION] & CRTC_DOUBLEWORD) scan.addressing = Addressing::doubleword;
    else if (crtc[CRTC_MODE_CONTROL] & CRTC_BYTE_MODE) scan.addressing = Addressing::byte;
    else scan.addressing = Addressing::word;
    scan.word_wrap_bit = (crtc[CRTC_MODE_CONTROL] & CRTC_ADDRESS_WRAP) ? 15 : 13;
    scan.count_shift = (crtc[CRTC_UNDERLINE_LOCATION] & CRTC_COUNT_BY_4) ? 2
                       : (crtc[CRTC_MODE_CONTROL] & CRTC_COUNT_BY_2) ? 1 : 0;
    scan.pixel_mask = vga.dac_mask;

    uint32_t line_compare = crtc[CRTC_LINE_COMPARE] | bit(crtc[CRTC_OVERFLOW], 4, 8) |
                            bit(crtc[CRTC_MAX_SCAN_LINE], 6, 9);
    uint16_t row_pitch = uint16_t(2 * crtc[CRTC_OFFSET]);
    int panning = (vga.attr[ATTR_PIXEL_PANNING] & 7) / 2;
    bool split_unpanned = vga.attr[ATTR_MODE_CONTROL] & ATTR_MODE_PANNING_COMPAT;

    uint16_t row_address = vga.display_start_latched;
    int row_scan = crtc[CRTC_PRESET_ROW_SCAN] & CRTC_ROW_SCAN_MASK;
    bool second_scan = false;
    bool in_split = false;
    uint32_t lines = uint32_t(frame.height * lines_per_row);
    for (uint32_t line = 0; line < lines; ++line) {
        if (line % uint32_t(lines_per_row) == 0) {
            int row = int(line / uint32_t(lines_per_row));
            scan_row(scan, row_address, in_split && split_unpanned ? 0 : panning,
                     &frame.pixels[size_t(row) * size_t(frame.width)], frame.width);
        }
        if (line == line_compare) {
            row_address = 0;
            row_scan = 0;
            second_scan = false;
            in_split = true;
            continue;
        }
        if (scan_doubling && !second_scan) {
            second_scan = true;
            continue;
        }
        second_scan = false;
        if (row_scan == max_scan_line) {
            row_scan = 0;
            row_address = uint16_t(row_address + row_pitch);
        } else {
            row_scan = (row_scan + 1) & CRTC_ROW_SCAN_MASK;
        }
    }
}

std::vector<uint8_t> frame_rgb(const Frame& frame) {
    std::vector<uint8_t> rgb(frame.pixels.size() * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = frame.palette[size_t(frame.pixels[i]) * 3 + c];
    return rgb;
}
