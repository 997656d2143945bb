/*
 * Holds the guest's megabyte and decides, page by page, what an access does. The inline accessors
 * in the header handle unflagged pages themselves and come here when a flag or a page crossing
 * needs more work; wider slow accesses break down into bytes, so the byte routines apply the rules
 * for logging, ROM, decoded code and the VGA. The flags, the code line marks and the installed
 * hooks must agree, which is why reset, hook installation and code marking all update the flags.
 */
#include "memory.h"

#include <algorithm>
#include <cstring>

uint8_t memory_bytes[MEMORY_SIZE];
uint8_t page_flags[PAGE_COUNT];
VgaBlockWriteHook vga_write_block_hook = nullptr;
// One bit per 16-byte line: 256 lines a page, in four 64-bit words.
uint64_t code_lines[PAGE_COUNT][CODE_LINES_PER_PAGE / 64];

namespace {

// What the VGA and the processor install; they stay across resets.
struct MemoryHooks {
    VgaReadHook vga_read = nullptr;
    VgaWriteHook vga_write = nullptr;
    VgaDirectHook vga_direct = nullptr;
    CodeWriteHook code_write = nullptr;
    CodeFlushHook code_flush = nullptr;
};
MemoryHooks hooks;

struct WriteLog {
    bool on = false;
    std::vector<WriteRecord> records;
};
WriteLog write_log;

// Works on whole pages with end exclusive: B0000h to B8000h flags pages B0h to B7h.
void set_flag(uint32_t start, uint32_t end, uint8_t flag) {
    for (uint32_t page = start >> PAGE_SHIFT; page < (end >> PAGE_SHIFT); ++page) page_flags[page] |= flag;
}

}  // namespace

void memory_reset() {
    std::memset(memory_bytes, 0, sizeof memory_bytes);
    std::memset(page_flags, 0, sizeof page_flags);
    std::memset(code_lines, 0, sizeof code_lines);
    std::memset(memory_bytes + VIDEO_ROM_START, 0xFF, VIDEO_ROM_END - VIDEO_ROM_START);
    std::memset(memory_bytes + BIOS_ROM_START, 0xFF, BIOS_ROM_END - BIOS_ROM_START);
    set_flag(VIDEO_ROM_START, VIDEO_ROM_END, PAGE_ROM);
    set_flag(BIOS_ROM_START, BIOS_ROM_END, PAGE_ROM);
    // Stores past the end of the graphics window (A000:FFFF) reach nothing.
    std::memset(memory_bytes + UNMAPPED_START, 0xFF, UNMAPPED_END - UNMAPPED_START);
    set_flag(UNMAPPED_START, UNMAPPED_END, PAGE_ROM);
    // The flags were just cleared, so a hook installed before the reset needs its window marked
    // again.
    if (hooks.vga_read) set_flag(VGA_WINDOW_START, VGA_WINDOW_END, PAGE_VGA);
    write_log = WriteLog{};
    // Comes last, so the processor drops its decoded code when the marks and memory are already in
    // their reset state.
    if (hooks.code_flush) hooks.code_flush();
}

void memory_reset_all_ram() {
    memory_reset();
    // Also takes the window away from an installed VGA hook, since accesses reach it only through
    // PAGE_VGA. The former ROM areas keep their FFh bytes but become writable.
    std::memset(page_flags, 0, sizeof page_flags);
}

uint8_t mem_read8_slow(uint32_t address) {
    address &= ADDRESS_MASK;
    if ((page_flags[address >> PAGE_SHIFT] & PAGE_VGA) && hooks.vga_read)
        return hooks.vga_read(address - VGA_WINDOW_START);
    return memory_bytes[address];
}

void mem_write8_slow(uint32_t address, uint8_t value) {
    address &= ADDRESS_MASK;
    uint8_t flags = page_flags[address >> PAGE_SHIFT];
    // Recorded before the ROM test, so the log also holds writes that ROM then drops.
    if (flags & PAGE_LOGGED) write_log.records.push_back({address, value});
    if (flags & PAGE_ROM) return;
    // The hook runs before the byte is stored, so during the call memory still holds the old code
    // byte.
    if ((flags & PAGE_CODE) && line_holds_code(address)) {
        // The hook clears the marks of the code it drops.
        if (hooks.code_write) hooks.code_write(address);
        else memory_clear_code(address >> PAGE_SHIFT);
    }
    if ((flags & PAGE_VGA) && hooks.vga_write) {
        hooks.vga_write(address - VGA_WINDOW_START, value);
        return;
    }
    memory_bytes[address] = value;
}

uint16_t mem_read16_slow(uint32_t address) {
    // The second address wraps in mem_read8: a word at FFFFFh takes its high byte from 00000h.
    return uint16_t(mem_read8(address) | (mem_read8(address + 1) << 8));
}

uint32_t mem_read32_slow(uint32_t address) {
    return uint32_t(mem_read16_slow(address)) | (uint32_t(mem_read16_slow(address + 2)) << 16);
}

namespace {
// A store that lies in one page with decoded code elsewhere in it, on lines
// that hold none: plain RAM.
bool plain_beside_code(uint32_t address, uint32_t size) {
    address &= ADDRESS_MASK;
    // The flag test is for equality, so a logged page fails it and its bytes still reach the log.
    // A store of at most 4 bytes touches at most two 16-byte lines, so testing its first and last
    // byte covers both.
    return page_flags[address >> PAGE_SHIFT] == PAGE_CODE && (address & 0xFFF) <= 0x1000 - size &&
           !line_holds_code(address) && !line_holds_code(address + size - 1);
}
}  // namespace

void mem_write16_slow(uint32_t address, uint16_t value) {
    if (plain_beside_code(address, 2)) return (void)std::memcpy(memory_bytes + (address & ADDRESS_MASK), &value, 2);
    mem_write8(address, uint8_t(value));
    mem_write8(address + 1, uint8_t(value >> 8));
}

void mem_write32_slow(uint32_t address, uint32_t value) {
    if (plain_beside_code(address, 4)) return (void)std::memcpy(memory_bytes + (address & ADDRESS_MASK), &value, 4);
    // Low half first, so bytes are written and logged in ascending order; each half may still take
    // the shortcut beside code.
    mem_write16_slow(address, uint16_t(value));
    mem_write16_slow(address + 2, uint16_t(value >> 16));
}

void copy_to_guest(uint32_t address, const void* source, size_t length) {
    auto bytes = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < length; ++i) mem_write8(uint32_t(address + i), bytes[i]);
}

void copy_from_guest(void* destination, uint32_t address, size_t length) {
    auto bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < length; ++i) bytes[i] = mem_read8(uint32_t(address + i));
}

void rom_load(uint32_t address, const void* source, size_t length) {
    auto bytes = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < length; ++i) {
        uint32_t at = (address + uint32_t(i)) & ADDRESS_MASK;
        // ROM bytes are stored directly, past the PAGE_ROM test and the log, so decoded code on
        // the line has to be reported here.
        if ((page_flags[at >> PAGE_SHIFT] & PAGE_CODE) && line_holds_code(at) && hooks.code_write) hooks.code_write(at);
        memory_bytes[at] = bytes[i];
    }
}

void memory_set_vga_hook(VgaReadHook read, VgaWriteHook write, VgaBlockWriteHook write_block, VgaDirectHook direct) {
    hooks.vga_read = read;
    hooks.vga_write = write;
    // The block and direct forms only stand in for the byte writer, so without one they are
    // dropped too.
    vga_write_block_hook = write ? write_block : nullptr;
    hooks.vga_direct = write ? direct : nullptr;
    for (uint32_t page = VGA_WINDOW_START >> PAGE_SHIFT; page < (VGA_WINDOW_END >> PAGE_SHIFT); ++page) {
        if (read) page_flags[page] |= PAGE_VGA;
        else page_flags[page] &= uint8_t(~PAGE_VGA);
    }
}

bool memory_vga_direct(uint32_t low, uint32_t high, VgaDirectStores& stores) {
    if (!hooks.vga_direct || low >= high || low < VGA_WINDOW_START || high > VGA_WINDOW_END) return false;
    // high is exclusive, hence high - 1: A0000h to A1000h tests page A0h alone.
    for (uint32_t page = low >> PAGE_SHIFT; page <= (high - 1) >> PAGE_SHIFT; ++page)
        if (page_flags[page] != PAGE_VGA) return false;
    return hooks.vga_direct(stores);
}

void memory_mark_code(uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length;) {
        const uint32_t at = (address + i) & ADDRESS_MASK;
        const uint32_t line = (at >> CODE_LINE_SHIFT) & (CODE_LINES_PER_PAGE - 1);
        code_lines[at >> PAGE_SHIFT][line / 64] |= uint64_t(1) << (line % 64);
        page_flags[at >> PAGE_SHIFT] |= PAGE_CODE;
        i += (1u << CODE_LINE_SHIFT) - (at & ((1u << CODE_LINE_SHIFT) - 1));  // to the next line
    }
}

void memory_clear_code(uint32_t page) {
    page &= PAGE_COUNT - 1;
    std::memset(code_lines[page], 0, sizeof code_lines[page]);
    page_flags[page] &= uint8_t(~PAGE_CODE);
}

bool memory_range_is_plain(uint32_t low, uint32_t high) {
    if (low >= high) return true;
    // A range past 1 MB is refused, not wrapped; this also keeps the page index within the table.
    if (high > MEMORY_SIZE) return false;
    for (uint32_t page = low >> PAGE_SHIFT; page <= (high - 1) >> PAGE_SHIFT; ++page) {
        const uint8_t flags = page_flags[page];
        if (flags == 0) continue;
        if (flags != PAGE_CODE) return false;
        // Clips the scan to the range, but a marked line that only partly overlaps it still counts
        // as code.
        const uint32_t start = std::max(low, page << PAGE_SHIFT), end = std::min(high, (page + 1) << PAGE_SHIFT);
        for (uint32_t line = start >> CODE_LINE_SHIFT; line <= (end - 1) >> CODE_LINE_SHIFT; ++line)
            if (line_holds_code(line << CODE_LINE_SHIFT)) return false;
    }
    return true;
}

void memory_set_code_write_hook(CodeWriteHook hook) { hooks.code_write = hook; }
void memory_set_code_flush_hook(CodeFlushHook hook) { hooks.code_flush = hook; }

void memory_start_write_log() {
    write_log.records.clear();
    write_log.on = true;
    // A flag on every page turns the inline writes away from their direct store, so each byte
    // written passes mem_write8_slow.
    for (auto& flags : page_flags) flags |= PAGE_LOGGED;
}

void memory_stop_write_log() {
    write_log.on = false;
    // The records stay readable until the next start or a memory_reset.
    for (auto& flags : page_flags) flags &= uint8_t(~PAGE_LOGGED);
}

const std::vector<WriteRecord>& memory_write_log() { return write_log.records; }

uint8_t peekb(uint16_t segment, uint16_t offset) { return mem_read8(linear_address(segment, offset)); }
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) { mem_write8(linear_address(segment, offset), value); }

uint16_t peek(uint16_t segment, uint16_t offset) {
    // The cast wraps the offset within its segment: 1000:FFFF reads 1FFFFh and then 10000h, where
    // mem_read16 would go on to 20000h.
    return uint16_t(peekb(segment, offset) | (peekb(segment, uint16_t(offset + 1)) << 8));
}

void poke(uint16_t segment, uint16_t offset, uint16_t value) {
    pokeb(segment, offset, uint8_t(value));
    pokeb(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

void set_interrupt_vector(int vector, far_ptr handler) {
    // Four bytes an entry, offset word first: vector 21h has its offset at 84h and its segment at
    // 86h. The mask keeps other numbers inside the table.
    uint32_t entry = uint32_t(vector & 0xFF) * 4;
    mem_write16(entry, handler.offset);
    mem_write16(entry + 2, handler.segment);
}
