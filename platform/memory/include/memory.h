// The 1 MB real-mode address space of the emulated PC.
//
//   00000-003FF  interrupt vector table
//   00400-004FF  BIOS data area
//   00500-104FF  DOS: the platform stack for calls into guest code (0050:FFFE down)
//   11000-9FFFF  conventional memory: the far heap
//   A0000-AFFFF  VGA window, routed to the VGA model
//   B0000-B7FFF  nothing: the VGA maps no memory here (writes dropped, reads FFh)
//   B8000-BFFFF  text memory (plain RAM)
//   C0000-C7FFF  video BIOS ROM (fonts)
//   F0000-FFFFF  system BIOS ROM (native-handler stubs, stop stub)
//
// Every guest address is reduced modulo 1 MB before it is used: no guest
// value ever becomes a host pointer.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "far_ptr.h"

constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint32_t ADDRESS_MASK = MEMORY_SIZE - 1;
constexpr uint32_t PAGE_SHIFT = 12;
constexpr uint32_t PAGE_COUNT = MEMORY_SIZE >> PAGE_SHIFT;

constexpr uint32_t VGA_WINDOW_START = 0xA0000;
constexpr uint32_t VGA_WINDOW_END = 0xB0000;  // exclusive
constexpr uint32_t UNMAPPED_START = 0xB0000;  // the monochrome area: no device
constexpr uint32_t UNMAPPED_END = 0xB8000;
constexpr uint32_t VIDEO_ROM_START = 0xC0000;
constexpr uint32_t VIDEO_ROM_END = 0xC8000;
constexpr uint32_t BIOS_ROM_START = 0xF0000;
constexpr uint32_t BIOS_ROM_END = 0x100000;
constexpr uint16_t HEAP_FIRST_SEGMENT = 0x1100;  // above the platform stack
constexpr uint16_t HEAP_END_SEGMENT = 0xA000;    // exclusive
constexpr uint16_t PLATFORM_STACK_SEGMENT = 0x0050;
constexpr uint16_t PLATFORM_STACK_TOP = 0xFFFE;  // SS:SP of a fresh call into guest code

inline uint32_t linear_address(far_ptr p) { return ((uint32_t(p.segment) << 4) + p.offset) & ADDRESS_MASK; }
inline uint32_t linear_address(uint16_t segment, uint16_t offset) { return ((uint32_t(segment) << 4) + offset) & ADDRESS_MASK; }

// Per-page flags; a page with no flag is plain RAM and takes the fast path.
enum : uint8_t {
    PAGE_ROM = 1,        // guest writes are dropped
    PAGE_VGA = 2,        // reads and writes go to the VGA hook
    PAGE_CODE = 4,       // the processor holds decoded code from this page (see code lines below)
    PAGE_LOGGED = 8,     // writes are recorded in the write log
};

extern uint8_t memory_bytes[MEMORY_SIZE];
extern uint8_t page_flags[PAGE_COUNT];

uint8_t mem_read8_slow(uint32_t address);
void mem_write8_slow(uint32_t address, uint8_t value);

inline uint8_t mem_read8(uint32_t address) {
    address &= ADDRESS_MASK;
    if (page_flags[address >> PAGE_SHIFT] & PAGE_VGA) return mem_read8_slow(address);
    return memory_bytes[address];
}
inline void mem_write8(uint32_t address, uint8_t value) {
    address &= ADDRESS_MASK;
    if (page_flags[address >> PAGE_SHIFT]) mem_write8_slow(address, value);
    else memory_bytes[address] = value;
}
// Multi-byte accesses are little-endian, byte by byte, each byte address
// wrapped at 1 MB. Plain RAM within one page takes a single host access.
static_assert(std::endian::native == std::endian::little, "the fast paths copy little-endian values");
uint16_t mem_read16_slow(uint32_t address);
uint32_t mem_read32_slow(uint32_t address);
void mem_write16_slow(uint32_t address, uint16_t value);
void mem_write32_slow(uint32_t address, uint32_t value);

inline uint16_t mem_read16(uint32_t address) {
    address &= ADDRESS_MASK;
    if ((address & 0xFFF) > 0xFFE || (page_flags[address >> PAGE_SHIFT] & PAGE_VGA)) return mem_read16_slow(address);
    uint16_t value;
    std::memcpy(&value, memory_bytes + address, 2);
    return value;
}
inline uint32_t mem_read32(uint32_t address) {
    address &= ADDRESS_MASK;
    if ((address & 0xFFF) > 0xFFC || (page_flags[address >> PAGE_SHIFT] & PAGE_VGA)) return mem_read32_slow(address);
    uint32_t value;
    std::memcpy(&value, memory_bytes + address, 4);
    return value;
}
// A 2- or 4-byte store inside one VGA page with no other flag (not logged,
// no decoded code) goes whole to the VGA's block writer (see memory_set_vga_hook).
using VgaBlockWriteHook = void (*)(uint32_t offset, uint32_t value, uint32_t size);
extern VgaBlockWriteHook vga_write_block_hook;

inline void mem_write16(uint32_t address, uint16_t value) {
    address &= ADDRESS_MASK;
    const uint8_t flags = page_flags[address >> PAGE_SHIFT];
    if ((address & 0xFFF) > 0xFFE || flags) [[unlikely]] {
        if (flags == PAGE_VGA && (address & 0xFFF) <= 0xFFE && vga_write_block_hook)
            return vga_write_block_hook(address - VGA_WINDOW_START, value, 2);
        return mem_write16_slow(address, value);
    }
    std::memcpy(memory_bytes + address, &value, 2);
}
inline void mem_write32(uint32_t address, uint32_t value) {
    address &= ADDRESS_MASK;
    const uint8_t flags = page_flags[address >> PAGE_SHIFT];
    if ((address & 0xFFF) > 0xFFC || flags) [[unlikely]] {
        if (flags == PAGE_VGA && (address & 0xFFF) <= 0xFFC && vga_write_block_hook)
            return vga_write_block_hook(address - VGA_WINDOW_START, value, 4);
        return mem_write32_slow(address, value);
    }
    std::memcpy(memory_bytes + address, &value, 4);
}

// Clears RAM and the page flags and lays out the ROM areas (empty ROM reads as FFh).
void memory_reset();
// For the processor's conformance cases, which place code and data anywhere:
// memory_reset, then every page plain RAM (no ROM, no VGA window).
void memory_reset_all_ram();

// Host <-> emulated memory block copies, through the same rules as guest accesses.
void copy_to_guest(uint32_t address, const void* source, size_t length);
void copy_from_guest(void* destination, uint32_t address, size_t length);
// Platform-only: fills ROM bytes that guest writes cannot change.
void rom_load(uint32_t address, const void* source, size_t length);

// The VGA window A0000-AFFFF: offset is 0-FFFFh within the window. Without a
// hook the window is plain RAM. The block writer, if given, takes a 2- or
// 4-byte store (little-endian value) that lies in one VGA page with no other
// page flag; it must leave the planes as the byte writer would, byte by byte.
//
// The direct hook, if given, tells what a plain store into the window does
// under the adapter's registers now: which of the forms below, or none
// (false). Code that proves its stores need nothing else may then store
// straight into the plane memory it names.
using VgaReadHook = uint8_t (*)(uint32_t offset);
using VgaWriteHook = void (*)(uint32_t offset, uint8_t value);

// Plane memory as the VGA keeps it: byte `address` (0-FFFFh) of plane p at
// vga_plane_index(address, p). The four planes' bytes at one address lie
// together (the latches in one access), and under chain-4 window offset a
// (plane a & 3, address a with its low bits clear) is plane memory byte a.
inline uint32_t vga_plane_index(uint32_t address, uint32_t plane) {
    return ((address & 3) << 16) | (address & 0xFFFC) | plane;
}
enum : uint8_t {
    VGA_DIRECT_CHAIN4 = 1,  // window offset a is plane memory byte a
    VGA_DIRECT_PLANE = 2,   // window offset a is byte a of `plane` alone
};
struct VgaDirectStores {
    uint8_t* memory = nullptr;
    uint8_t kind = 0;
    uint8_t plane = 0;
};
using VgaDirectHook = bool (*)(VgaDirectStores& stores);
void memory_set_vga_hook(VgaReadHook read, VgaWriteHook write, VgaBlockWriteHook write_block = nullptr,
                         VgaDirectHook direct = nullptr);
// True, with the form, when every byte of linear [low, high) lies in the VGA
// window on pages with no other flag and the adapter takes plain stores.
bool memory_vga_direct(uint32_t low, uint32_t high, VgaDirectStores& stores);

// Decoded code at a finer grain than pages: a page that holds some is marked
// PAGE_CODE, and within it every 16-byte line that holds code bytes. Only a
// write to a marked line reaches the code-write hook, so data next to code
// (a stack, a buffer beside an image) keeps the code decoded.
constexpr uint32_t CODE_LINE_SHIFT = 4;
constexpr uint32_t CODE_LINES_PER_PAGE = 1u << (PAGE_SHIFT - CODE_LINE_SHIFT);
extern uint64_t code_lines[PAGE_COUNT][CODE_LINES_PER_PAGE / 64];
inline bool line_holds_code(uint32_t address) {
    address &= ADDRESS_MASK;
    const uint32_t line = (address >> CODE_LINE_SHIFT) & (CODE_LINES_PER_PAGE - 1);
    return (code_lines[address >> PAGE_SHIFT][line / 64] >> (line % 64)) & 1;
}
// Marks the lines of [address, address + length) (wrapping at 1 MB) and their pages.
void memory_mark_code(uint32_t address, uint32_t length);
// Clears every mark of one page (its decoded code was dropped).
void memory_clear_code(uint32_t page);
// True when every byte of linear [low, high) (high at most 1 MB) is plain
// RAM: no page flag but PAGE_CODE, and no marked line.
bool memory_range_is_plain(uint32_t low, uint32_t high);

// The processor's decoded-code cache: called when a guest or host write lands
// on a marked line. The hook clears the marks of what it drops.
using CodeWriteHook = void (*)(uint32_t address);
void memory_set_code_write_hook(CodeWriteHook hook);
// Called by memory_reset, which clears every PAGE_CODE mark: the processor
// then drops all of its decoded code.
using CodeFlushHook = void (*)();
void memory_set_code_flush_hook(CodeFlushHook hook);

// Shadow record of writes, for tests: every write (guest or host) while the
// log is on, in order. The VGA window is recorded by its linear address.
struct WriteRecord {
    uint32_t address;
    uint8_t value;
};
void memory_start_write_log();
void memory_stop_write_log();
const std::vector<WriteRecord>& memory_write_log();

// The interrupt vector table, entry by entry (DOS functions 35h/25h and the
// BIOS reach it the same way).
inline far_ptr interrupt_vector(int vector) {
    uint32_t entry = uint32_t(vector & 0xFF) * 4;
    return MK_FP(mem_read16(entry + 2), mem_read16(entry));
}
void set_interrupt_vector(int vector, far_ptr handler);
