// The CRT controller's timing against the machine clock.
//
// A frame is lines_per_frame lines of dots_per_line dots at the dot clock
// that Miscellaneous Output selects (25.175 or 28.322 MHz, halved by the
// sequencer's clocking mode). From the timing registers:
//
//   dots per line   (index 00h + 5) x 8 or 9 dots per character clock
//   display dots    (index 01h + 1) x the same
//   lines           index 06h + 2, bits 8 and 9 in 07h bits 0 and 5
//   display lines   index 12h + 1, bits 8 and 9 in 07h bits 1 and 6
//   retrace start   index 10h, bits 8 and 9 in 07h bits 2 and 7
//   retrace end     the next line whose low four bits equal index 11h bits 0-3
//
// Mode 13h: 800 dots x 449 lines at 25.175 MHz, 70.1 Hz; the planar
// 320x240 mode: 800 x 527, 59.7 Hz.
//
// Time is counted from timing_epoch, the start of a frame; the timing is
// re-anchored there whenever the registers give a different timing. The
// start address is latched when a vertical retrace begins; vga_sync finds
// the retraces that began since it last ran.
#include "clock.h"
#include "vga.h"

namespace {

constexpr uint32_t DOT_CLOCK_25_MHZ = 25'175'000;
constexpr uint32_t DOT_CLOCK_28_MHZ = 28'322'000;
constexpr uint8_t MISC_CLOCK_28_MHZ = 0x04;
constexpr uint32_t RETRACE_END_MASK = 0x0F;

uint32_t bit(uint8_t value, int from, int to) { return uint32_t((value >> from) & 1) << to; }

uint64_t frame_dots(const CrtTiming& t) { return uint64_t(t.dots_per_line) * t.lines_per_frame; }

// Dots shown since the epoch at machine time now.
uint64_t dots_since_epoch(uint64_t now) {
    if (now < vga.timing_epoch) return 0;
    unsigned __int128 elapsed = now - vga.timing_epoch;
    return uint64_t(elapsed * vga.timing.dot_hz / PIT_HZ);
}

uint64_t retraces_begun(uint64_t dots) {
    const CrtTiming& t = vga.timing;
    uint64_t frame = frame_dots(t);
    if (frame == 0 || t.retrace_start >= t.lines_per_frame) return 0;
    uint64_t first = uint64_t(t.retrace_start) * t.dots_per_line;
    return dots < first ? 0 : (dots - first) / frame + 1;
}

}  // namespace

CrtTiming vga_timing_from_registers() {
    const uint8_t* crtc = vga.crtc;
    uint8_t overflow = crtc[CRTC_OVERFLOW];
    CrtTiming t{};
    t.dot_hz = (vga.misc_output & MISC_CLOCK_SELECT) == MISC_CLOCK_28_MHZ ? DOT_CLOCK_28_MHZ : DOT_CLOCK_25_MHZ;
    if (vga.seq[SEQ_CLOCKING_MODE] & SEQ_CLOCKING_HALF_DOT_CLOCK) t.dot_hz /= 2;
    uint32_t dots_per_character = (vga.seq[SEQ_CLOCKING_MODE] & SEQ_CLOCKING_8_DOT) ? 8 : 9;
    t.dots_per_line = (crtc[CRTC_HORIZONTAL_TOTAL] + 5u) * dots_per_character;
    t.display_dots = (crtc[CRTC_HORIZONTAL_DISPLAY_END] + 1u) * dots_per_character;
    t.lines_per_frame = (crtc[CRTC_VERTICAL_TOTAL] | bit(overflow, 0, 8) | bit(overflow, 5, 9)) + 2;
    t.display_lines = (crtc[CRTC_VERTICAL_DISPLAY_END] | bit(overflow, 1, 8) | bit(overflow, 6, 9)) + 1;
    t.retrace_start = crtc[CRTC_VERTICAL_RETRACE_START] | bit(overflow, 2, 8) | bit(overflow, 7, 9);
    t.retrace_lines = (crtc[CRTC_VERTICAL_RETRACE_END] - t.retrace_start) & RETRACE_END_MASK;
    if (t.retrace_lines == 0) t.retrace_lines = RETRACE_END_MASK + 1;
    return t;
}

uint16_t vga_start_address_register() {
    // Byte panning (index 08h bits 5-6) moves the start by whole character clocks.
    uint16_t start = uint16_t((vga.crtc[CRTC_START_HIGH] << 8) | vga.crtc[CRTC_START_LOW]);
    return uint16_t(start + ((vga.crtc[CRTC_PRESET_ROW_SCAN] >> 5) & 3));
}

void vga_restart_timing() {
    vga.timing = vga_timing_from_registers();
    vga.timing_epoch = clock_now();
    vga.retraces_counted = 0;
}

void vga_sync() {
    uint64_t now = clock_now();
    if (now < vga.timing_epoch) {  // the clock was started afresh
        vga_restart_timing();
        return;
    }
    uint64_t retraces = retraces_begun(dots_since_epoch(now));
    if (retraces != vga.retraces_counted) {
        vga.retraces_counted = retraces;
        vga.display_start_latched = vga_start_address_register();
    }
    if (!(vga_timing_from_registers() == vga.timing)) vga_restart_timing();
}

uint8_t vga_input_status_1() {
    vga_sync();
    const CrtTiming& t = vga.timing;
    uint64_t frame = frame_dots(t);
    if (frame == 0) return 0;
    uint64_t position = dots_since_epoch(clock_now()) % frame;
    uint32_t line = uint32_t(position / t.dots_per_line);
    uint32_t dot = uint32_t(position % t.dots_per_line);
    uint8_t status = 0;
    if (line >= t.display_lines || dot >= t.display_dots) status |= 0x01;
    if (line >= t.retrace_start && line < t.retrace_start + t.retrace_lines) status |= 0x08;
    return status;
}

double vga_refresh_hz() {
    CrtTiming t = vga_timing_from_registers();
    uint64_t frame = frame_dots(t);
    return frame == 0 ? 0.0 : double(t.dot_hz) / double(frame);  // 0: no timing programmed
}
