// The adapter's register files as the I/O ports reach them.
//
//   3C4/3C5  sequencer       index, data
//   3D4/3D5  CRT controller  index, data; indexes 0-7 write-protected by bit 7 of 11h
//   3CE/3CF  graphics controller
//   3C0      attribute controller: index and data alternately (a flip-flop); 3C1 reads data
//   3C2/3CC  Miscellaneous Output (write / read)
//   3DA      Input Status 1; reading it makes 3C0 expect an index
//   3C6-3C9  DAC: mask, read index / state, write index, data (three 6-bit values per entry)
#include <cstring>

#include "memory.h"
#include "ports.h"
#include "vga.h"

VgaState vga;

namespace {

constexpr uint8_t SEQ_INDEX_MASK = 0x07;
constexpr uint8_t CRTC_INDEX_MASK = 0x1F;
constexpr uint8_t GC_INDEX_MASK = 0x0F;
constexpr uint8_t DAC_VALUE_MASK = 0x3F;
constexpr uint8_t DAC_STATE_READING = 0x03;
constexpr uint8_t CRTC_LAST_PROTECTED = 0x07;

// Registers that move the timing or the start address: the retraces so far
// count under the old values, and the timing re-anchors under the new.
template <typename Store>
void write_timed(Store store) {
    vga_sync();
    store();
    vga_sync();
}

void write_seq(uint8_t index, uint8_t value) {
    index &= SEQ_INDEX_MASK;
    if (index == SEQ_CLOCKING_MODE) write_timed([&] { vga.seq[index] = value; });
    else vga.seq[index] = value;
}

void write_crtc(uint8_t index, uint8_t value) {
    index &= CRTC_INDEX_MASK;
    if (index <= CRTC_LAST_PROTECTED && (vga.crtc[CRTC_VERTICAL_RETRACE_END] & CRTC_PROTECT)) {
        if (index != CRTC_OVERFLOW) return;
        value = uint8_t((vga.crtc[CRTC_OVERFLOW] & ~CRTC_OVERFLOW_LINE_COMPARE_8) |
                        (value & CRTC_OVERFLOW_LINE_COMPARE_8));
    }
    write_timed([&] { vga.crtc[index] = value; });
}

void write_attr_port(uint8_t value) {
    if (vga.attr_expect_index) {
        vga.attr_index = uint8_t(value & (ATTR_INDEX_MASK | ATTR_PALETTE_SOURCE));
    } else {
        vga.attr[vga.attr_index & ATTR_INDEX_MASK] = value;
    }
    vga.attr_expect_index = !vga.attr_expect_index;
}

void write_dac_data(uint8_t value) {
    vga.dac[vga.dac_write_index][vga.dac_write_component] = uint8_t(value & DAC_VALUE_MASK);
    if (++vga.dac_write_component == 3) {
        vga.dac_write_component = 0;
        ++vga.dac_write_index;
    }
}

uint8_t read_dac_data() {
    uint8_t value = vga.dac[vga.dac_read_index][vga.dac_read_component];
    if (++vga.dac_read_component == 3) {
        vga.dac_read_component = 0;
        ++vga.dac_read_index;
    }
    return value;
}

uint8_t read_port(uint16_t port) {
    switch (port) {
    case ATTR_PORT:            return vga.attr_index;
    case ATTR_DATA_READ_PORT:  return vga.attr[vga.attr_index & ATTR_INDEX_MASK];
    case SEQ_INDEX_PORT:       return vga.seq_index;
    case SEQ_DATA_PORT:        return vga.seq[vga.seq_index & SEQ_INDEX_MASK];
    case DAC_MASK_PORT:        return vga.dac_mask;
    case DAC_READ_INDEX_PORT:  return vga.dac_reading ? DAC_STATE_READING : 0;
    case DAC_WRITE_INDEX_PORT: return vga.dac_write_index;
    case DAC_DATA_PORT:        return read_dac_data();
    case MISC_READ_PORT:       return vga.misc_output;
    case GC_INDEX_PORT:        return vga.gc_index;
    case GC_DATA_PORT:         return vga.gc[vga.gc_index & GC_INDEX_MASK];
    case CRTC_INDEX_PORT:      return vga.crtc_index;
    case CRTC_DATA_PORT:       return vga.crtc[vga.crtc_index & CRTC_INDEX_MASK];
    case INPUT_STATUS_1_PORT:
        vga.attr_expect_index = true;
        return vga_input_status_1();
    default:                   return 0xFF;
    }
}

void write_port(uint16_t port, uint8_t value) {
    switch (port) {
    case ATTR_PORT:            write_attr_port(value); break;
    case MISC_WRITE_PORT:      write_timed([&] { vga.misc_output = value; }); break;
    case SEQ_INDEX_PORT:       vga.seq_index = value; break;
    case SEQ_DATA_PORT:        write_seq(vga.seq_index, value); break;
    case DAC_MASK_PORT:        vga.dac_mask = value; break;
    case DAC_READ_INDEX_PORT:  vga.dac_read_index = value; vga.dac_read_component = 0; vga.dac_reading = true; break;
    case DAC_WRITE_INDEX_PORT: vga.dac_write_index = value; vga.dac_write_component = 0; vga.dac_reading = false; break;
    case DAC_DATA_PORT:        write_dac_data(value); break;
    case GC_INDEX_PORT:        vga.gc_index = value; break;
    case GC_DATA_PORT:         vga.gc[vga.gc_index & GC_INDEX_MASK] = value; break;
    case CRTC_INDEX_PORT:      vga.crtc_index = value; break;
    case CRTC_DATA_PORT:       write_crtc(vga.crtc_index, value); break;
    default:                   break;
    }
}

constexpr uint16_t VGA_PORTS[] = {
    ATTR_PORT, ATTR_DATA_READ_PORT, MISC_WRITE_PORT, SEQ_INDEX_PORT, SEQ_DATA_PORT,
    DAC_MASK_PORT, DAC_READ_INDEX_PORT, DAC_WRITE_INDEX_PORT, DAC_DATA_PORT, MISC_READ_PORT,
    GC_INDEX_PORT, GC_DATA_PORT, CRTC_INDEX_PORT, CRTC_DATA_PORT, INPUT_STATUS_1_PORT,
};

}  // namespace

void vga_reset() {
    std::memset(&vga, 0, sizeof vga);
    for (uint16_t port : VGA_PORTS) port_register(port, read_port, write_port);
    memory_set_vga_hook(vga_window_read, vga_window_write, vga_window_write_block, vga_direct_stores);
    vga.dac_mask = 0xFF;
    vga.attr_expect_index = true;
    vga_set_text_mode();
}
