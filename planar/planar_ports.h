// The VGA ports and register indexes that the planar library programs.
// Sequencer, CRT and graphics controller registers are written as one 16-bit
// output to the index port: index in the low byte, value in the high byte.
#pragma once
#include <cstdint>

// In a namespace of its own: the emulated adapter names the same registers.
namespace planar_io {

constexpr unsigned SEQ_INDEX = 0x3C4, SEQ_DATA = 0x3C5;
constexpr unsigned GC_INDEX = 0x3CE, GC_DATA = 0x3CF;
constexpr unsigned CRTC_INDEX = 0x3D4, CRTC_DATA = 0x3D5;
constexpr unsigned ATTR_WRITE = 0x3C0, ATTR_READ = 0x3C1;  // index and data alternate on 3C0h
constexpr unsigned INPUT_STATUS_1 = 0x3DA;                 // reading it makes 3C0h expect an index
constexpr unsigned MISC_OUTPUT = 0x3C2;

constexpr uint8_t RESET_INDEX = 0x00, MAP_MASK_INDEX = 0x02, MEMORY_MODE_INDEX = 0x04;  // sequencer
constexpr uint8_t READ_MAP_INDEX = 0x04, BIT_MASK_INDEX = 0x08;                         // graphics controller
constexpr uint8_t OVERFLOW_INDEX = 0x07, MAX_SCAN_LINE_INDEX = 0x09;                    // CRT controller
constexpr uint8_t START_HIGH_INDEX = 0x0C, START_LOW_INDEX = 0x0D, LINE_COMPARE_INDEX = 0x18;
constexpr uint8_t VERTICAL_RETRACE_END_INDEX = 0x11, OFFSET_INDEX = 0x13;
constexpr uint8_t CRTC_PROTECT_BIT = 0x80;  // in Vertical Retrace End: write-protects CRT registers 0-7
// Attribute controller indexes with bit 5 set, which keeps the display on.
constexpr uint8_t MODE_CONTROL_INDEX = 0x30, PIXEL_PANNING_INDEX = 0x33;

constexpr uint8_t STATUS_DISPLAY_BLANK = 0x01, STATUS_VERTICAL_RETRACE = 0x08;

constexpr uint16_t VIDEO_SEGMENT = 0xA000;

inline uint16_t register_word(uint8_t index, uint8_t value) { return uint16_t(index | (value << 8)); }

}  // namespace planar_io
