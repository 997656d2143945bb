// The one writer of image bytes. The code generator builds every sequence
// through it, and nothing else touches the output buffer.
//
// Room is checked once per sequence: a sequence that fits is written straight
// into the buffer; one that would run past MAX_IMAGE_SIZE is built in a small
// overflow area and only its part below the end is copied. The byte count
// keeps growing past the end, so the generator returns the full size of an
// image that does not fit without ever writing beyond the buffer.
//
// A sequence that is not to be kept (a store the generator makes without a
// branch on whether it wants it) is built in the overflow area too and never
// copied: the buffer holds the image's bytes and nothing past them.
//
//   Sequence s = begin_sequence(e, 4);
//   emit_u8(s, 0xC6); emit_u8(s, 0x45); emit_u8(s, column); emit_u8(s, pixel);
//   end_sequence(e, s);
#pragma once
#include <cassert>
#include <cstdint>
#include <cstring>

#include "image_format.h"

constexpr uint32_t LONGEST_SEQUENCE = 24;  // the planar prologue

struct Emitter {
    uint8_t* output;                     // MAX_IMAGE_SIZE bytes
    int64_t byte_count;                  // bytes of the image so far, written or not
    uint8_t overflow[LONGEST_SEQUENCE];  // a sequence that crosses the end of output
};

// One sequence being written. Kept apart from the Emitter so that its cursor
// can live in a register while bytes are stored.
struct Sequence {
    uint8_t* start;
    uint8_t* cursor;
    uint32_t length;
};

inline Emitter make_emitter(uint8_t* output) {
    Emitter e{};
    e.output = output;
    return e;
}

inline Sequence begin_sequence(Emitter& e, uint32_t length, bool keep = true) {
    assert(length <= LONGEST_SEQUENCE);
    bool fits = keep && e.byte_count + length <= int64_t(MAX_IMAGE_SIZE);
    uint8_t* start = fits ? e.output + e.byte_count : e.overflow;
    return {start, start, length};
}

inline void emit_u8(Sequence& s, uint8_t value) { *s.cursor++ = value; }

inline void emit_u16(Sequence& s, uint16_t value) {
    emit_u8(s, uint8_t(value));
    emit_u8(s, uint8_t(value >> 8));
}

inline void emit_u32(Sequence& s, uint32_t value) {
    emit_u16(s, uint16_t(value));
    emit_u16(s, uint16_t(value >> 16));
}

inline void emit_bytes(Sequence& s, const uint8_t* bytes, uint32_t count) {
    std::memcpy(s.cursor, bytes, count);
    s.cursor += count;
}

// A sequence begun and ended with keep false is not part of the image: it
// went to the overflow area and is left there. Only where it goes and the
// count depend on keep, so choosing a store costs no branch.
inline void end_sequence(Emitter& e, const Sequence& s, bool keep = true) {
    assert(s.cursor - s.start == int64_t(s.length));
    if (keep && s.start == e.overflow && e.byte_count < int64_t(MAX_IMAGE_SIZE)) {
        int64_t room = int64_t(MAX_IMAGE_SIZE) - e.byte_count;
        std::memcpy(e.output + e.byte_count, e.overflow, size_t(room));
    }
    e.byte_count += keep ? s.length : 0;
}
