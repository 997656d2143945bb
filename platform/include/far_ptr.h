// Far pointers, DOS-style access through them and the far heap, as program
// code uses them.
#pragma once
#include <cstdint>

// Far pointer: a 16-bit segment and a 16-bit offset, as a value.
struct far_ptr {
    uint16_t segment = 0;
    uint16_t offset = 0;
    friend bool operator==(far_ptr, far_ptr) = default;
};

inline far_ptr MK_FP(uint16_t segment, uint16_t offset) { return far_ptr{segment, offset}; }
inline uint16_t FP_SEG(far_ptr p) { return p.segment; }
inline uint16_t FP_OFF(far_ptr p) { return p.offset; }
inline bool is_null(far_ptr p) { return p.segment == 0 && p.offset == 0; }

// Byte and word access to the emulated PC's memory through far pointers.
// Word access at offset FFFFh takes its high byte from offset 0 of the segment.
uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t peek(uint16_t segment, uint16_t offset);
void poke(uint16_t segment, uint16_t offset, uint16_t value);
inline uint8_t peekb(far_ptr p) { return peekb(p.segment, p.offset); }
inline void pokeb(far_ptr p, uint8_t value) { pokeb(p.segment, p.offset, value); }
inline uint16_t peek(far_ptr p) { return peek(p.segment, p.offset); }
inline void poke(far_ptr p, uint16_t value) { poke(p.segment, p.offset, value); }

// The DOS far heap: paragraph-aligned blocks of conventional memory. A block
// of up to 65536 bytes is addressable as one segment from offset 0.
far_ptr farmalloc(unsigned long size);  // a null pointer when the memory is not there
void farfree(far_ptr block);
unsigned long farcoreleft();            // bytes left above the highest block
