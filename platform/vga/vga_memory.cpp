// The processor's window onto the four planes.
//
// Addressing (sequencer Memory Mode, graphics Mode for reads):
//   chain-4   the low two address bits pick the plane; the byte lies at the
//             address with those bits clear, so mode 13h uses every fourth byte of each plane
//   odd/even  address bit 0 picks planes 0/2 or 1/3; the byte lies at the even address
//   planar    byte a of the window is byte a of every plane the Map Mask enables
// Every read loads the four latches from the addressed byte of each plane.
// Writes pass through the graphics controller: write modes 0-3 with
// set/reset, data rotate, the logical function and the Bit Mask, whose clear
// bits take the latches' bits. Word and doubleword stores come as one call;
// plain writes under chain-4 or planar addressing store them in one pass.
#include <bit>
#include <cstring>

#include "vga.h"

namespace {

constexpr uint8_t MEMORY_MAP_A0000_128K = 0x00;
constexpr uint8_t MEMORY_MAP_A0000_64K = 0x04;
constexpr uint8_t ALL_PLANES = 0x0F;

enum LogicalFunction : uint8_t { FUNCTION_NONE, FUNCTION_AND, FUNCTION_OR, FUNCTION_XOR };

// The window answers only while the graphics controller maps memory at A0000.
bool window_mapped() {
    uint8_t map = vga.gc[GC_MISC] & GC_MISC_MEMORY_MAP;
    return map == MEMORY_MAP_A0000_128K || map == MEMORY_MAP_A0000_64K;
}

uint8_t rotate_right(uint8_t value, unsigned count) {
    count &= 7;
    return count ? uint8_t((value >> count) | (value << (8 - count))) : value;
}

uint8_t expand_bit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

uint8_t apply_function(uint8_t function, uint8_t value, uint8_t latch) {
    switch (function) {
    case FUNCTION_AND: return value & latch;
    case FUNCTION_OR:  return value | latch;
    case FUNCTION_XOR: return value ^ latch;
    default:           return value;
    }
}

// The byte that a CPU write of value stores into plane p, through the graphics controller.
uint8_t write_data(uint8_t value, int plane) {
    const uint8_t* gc = vga.gc;
    uint8_t latch = vga.latches[plane];
    uint8_t write_mode = gc[GC_MODE] & GC_MODE_WRITE_MODE;
    if (write_mode == 1) return latch;
    uint8_t rotated = rotate_right(value, gc[GC_DATA_ROTATE]);
    uint8_t bit_mask = gc[GC_BIT_MASK];
    uint8_t data;
    switch (write_mode) {
    case 0:
        data = (gc[GC_ENABLE_SET_RESET] >> plane) & 1 ? expand_bit(gc[GC_SET_RESET], plane) : rotated;
        break;
    case 2:
        data = expand_bit(value, plane);
        break;
    default:  // 3: the rotated data narrows the Bit Mask; set/reset gives the colour
        data = expand_bit(gc[GC_SET_RESET], plane);
        bit_mask &= rotated;
        break;
    }
    data = apply_function(uint8_t((gc[GC_DATA_ROTATE] >> 3) & 3), data, latch);
    return uint8_t((data & bit_mask) | (latch & ~bit_mask));
}

// Write mode 0 with nothing between the CPU and the planes: the common case.
bool write_is_plain() {
    const uint8_t* gc = vga.gc;
    return (gc[GC_MODE] & GC_MODE_WRITE_MODE) == 0 && (gc[GC_ENABLE_SET_RESET] & ALL_PLANES) == 0 &&
           gc[GC_DATA_ROTATE] == 0 && gc[GC_BIT_MASK] == 0xFF;
}

// How a write reaches the planes under the current registers. Derived per
// access from a few registers rather than kept up to date, because mode sets
// and tests store registers directly.
enum WritePath : uint8_t {
    PATH_UNMAPPED,      // no memory at A0000: writes are dropped
    PATH_CHAIN4_PLAIN,  // chain-4, plain write
    PATH_PLANAR_PLAIN,  // chain-4 and odd/even off, plain write
    PATH_GENERAL,       // anything else, byte by byte
};

WritePath write_path() {
    if (!window_mapped()) return PATH_UNMAPPED;
    if (!write_is_plain()) return PATH_GENERAL;
    uint8_t memory_mode = vga.seq[SEQ_MEMORY_MODE];
    if (memory_mode & SEQ_MEMORY_CHAIN_4) return PATH_CHAIN4_PLAIN;
    if (memory_mode & SEQ_MEMORY_ODD_EVEN_OFF) return PATH_PLANAR_PLAIN;
    return PATH_GENERAL;
}

}  // namespace

uint8_t vga_window_read(uint32_t offset) {
    if (!window_mapped()) return 0xFF;
    offset &= 0xFFFF;
    uint32_t address = offset;
    int plane;
    if (vga.seq[SEQ_MEMORY_MODE] & SEQ_MEMORY_CHAIN_4) {
        address = offset & ~3u;
        plane = int(offset & 3);
    } else if (vga.gc[GC_MODE] & GC_MODE_ODD_EVEN) {
        address = offset & ~1u;
        plane = int((vga.gc[GC_READ_MAP_SELECT] & 2) | (offset & 1));
    } else {
        plane = vga.gc[GC_READ_MAP_SELECT] & 3;
    }
    std::memcpy(vga.latches, &vga.plane_memory[vga_plane_index(address, 0)], 4);  // the four planes lie together
    if (!(vga.gc[GC_MODE] & GC_MODE_READ_COMPARE)) return vga.latches[plane];
    // Read mode 1: a bit is set where every plane that counts matches the compare colour.
    uint8_t match = 0xFF;
    for (int p = 0; p < 4; ++p)
        if ((vga.gc[GC_COLOR_DONT_CARE] >> p) & 1)
            match &= uint8_t(~(vga.latches[p] ^ expand_bit(vga.gc[GC_COLOR_COMPARE], p)));
    return match;
}

void vga_window_write(uint32_t offset, uint8_t value) {
    if (!window_mapped()) return;
    offset &= 0xFFFF;
    uint32_t address = offset;
    uint8_t planes = vga.seq[SEQ_MAP_MASK] & ALL_PLANES;
    uint8_t memory_mode = vga.seq[SEQ_MEMORY_MODE];
    if (memory_mode & SEQ_MEMORY_CHAIN_4) {
        int plane = int(offset & 3);
        address = offset & ~3u;
        if ((planes >> plane) & 1)
            vga_plane(plane, address) = write_is_plain() ? value : write_data(value, plane);
        return;
    }
    if (!(memory_mode & SEQ_MEMORY_ODD_EVEN_OFF)) {
        planes &= (offset & 1) ? 0x0A : 0x05;
        address = offset & ~1u;
    }
    if (!planes) return;
    bool plain = write_is_plain();
    for (int p = 0; p < 4; ++p)
        if ((planes >> p) & 1) vga_plane(p, address) = plain ? value : write_data(value, p);
}

namespace {

// Chain-4 plain: byte i of the store goes to plane (offset + i) & 3, at the
// address with those bits clear, which is plane memory byte offset + i.
// size is a constant so the loop unrolls.
template <uint32_t size>
void write_chain4_plain(uint32_t offset, uint32_t value, uint8_t planes) {
    if (planes == ALL_PLANES) return (void)std::memcpy(vga.plane_memory + offset, &value, size);
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t at = offset + i;
        if ((planes >> (at & 3)) & 1) vga.plane_memory[at] = uint8_t(value >> (8 * i));
    }
}

// Planar plain: every enabled plane takes the bytes at offset; the four
// planes' bytes at one address lie together.
[[gnu::noinline]] void write_planar_plain(uint32_t offset, uint32_t value, uint32_t size, uint8_t planes) {
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t byte = uint8_t(value >> (8 * i));
        uint8_t* at = &vga.plane_memory[vga_plane_index(offset + i, 0)];
        if (planes == ALL_PLANES) {
            const uint32_t four = byte * 0x01010101u;
            std::memcpy(at, &four, 4);
            continue;
        }
        for (int p = 0; p < 4; ++p)
            if ((planes >> p) & 1) at[p] = byte;
    }
}

// Kept out of line (as is the planar path) so that the chain-4 path needs no register saves.
[[gnu::noinline]] void write_each_byte(uint32_t offset, uint32_t value, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i, value >>= 8) vga_window_write(offset + i, uint8_t(value));
}

}  // namespace

void vga_window_write_block(uint32_t offset, uint32_t value, uint32_t size) {
    offset &= 0xFFFF;
    const uint8_t planes = vga.seq[SEQ_MAP_MASK] & ALL_PLANES;
    switch (offset <= 0x10000 - size ? write_path() : PATH_GENERAL) {
    case PATH_UNMAPPED:
        return;
    case PATH_CHAIN4_PLAIN:
        if (size == 4) write_chain4_plain<4>(offset, value, planes);
        else if (size == 2) write_chain4_plain<2>(offset, value, planes);
        else write_chain4_plain<1>(offset, value, planes);
        return;
    case PATH_PLANAR_PLAIN:
        write_planar_plain(offset, value, size, planes);
        return;
    case PATH_GENERAL:
        write_each_byte(offset, value, size);
        return;
    }
}

bool vga_direct_stores(VgaDirectStores& stores) {
    const uint8_t planes = vga.seq[SEQ_MAP_MASK] & ALL_PLANES;
    stores.memory = vga.plane_memory;
    switch (write_path()) {
    case PATH_CHAIN4_PLAIN:
        stores.kind = VGA_DIRECT_CHAIN4;
        return planes == ALL_PLANES;
    case PATH_PLANAR_PLAIN:
        stores.kind = VGA_DIRECT_PLANE;
        stores.plane = uint8_t(std::countr_zero(planes));
        return std::has_single_bit(planes);
    default:
        return false;
    }
}
