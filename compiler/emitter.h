// The one writer of image bytes. The code generator builds every sequence
// through it, and nothing else touches the output buffer.
//
// Room is checked once per sequence: a sequence that fits goes straight into
// the buffer; one that would run past MAX_IMAGE_SIZE is built in a small
// overflow area and only its part below the end is copied. The byte count
// keeps growing past the end, so the generator returns the full size of an
// image that does not fit without ever writing beyond the buffer.
#pragma once
#include <cassert>
#include <cstdint>
#include <cstring>

#include "image_format.h"

constexpr uint32_t LONGEST_SEQUENCE = 24;  // the planar prologue

struct Emitter {
    uint8_t* output;                     // MAX_IMAGE_SIZE bytes
    int64_t byte_count;                  // bytes of the image so far, written or not
    uint8_t* cursor;                     // next byte of the current sequence
    uint8_t* sequence_start;
    uint8_t overflow[LONGEST_SEQUENCE];  // a sequence that crosses the end of output
};

inline Emitter make_emitter(uint8_t* output) {
    Emitter e{};
    e.output = output;
    return e;
}

inline void begin_sequence(Emitter& e, uint32_t length) {
    assert(length <= LONGEST_SEQUENCE);
    bool fits = e.byte_count + length <= int64_t(MAX_IMAGE_SIZE);
    e.sequence_start = fits ? e.output + e.byte_count : e.overflow;
    e.cursor = e.sequence_start;
}

inline void emit_u8(Emitter& e, uint8_t value) { *e.cursor++ = value; }

inline void emit_u16(Emitter& e, uint16_t value) {
    emit_u8(e, uint8_t(value));
    emit_u8(e, uint8_t(value >> 8));
}

inline void emit_u32(Emitter& e, uint32_t value) {
    emit_u16(e, uint16_t(value));
    emit_u16(e, uint16_t(value >> 16));
}

inline void emit_bytes(Emitter& e, const uint8_t* bytes, uint32_t count) {
    std::memcpy(e.cursor, bytes, count);
    e.cursor += count;
}

inline void end_sequence(Emitter& e, uint32_t length) {
    assert(e.cursor - e.sequence_start == int64_t(length));
    if (e.sequence_start == e.overflow && e.byte_count < int64_t(MAX_IMAGE_SIZE)) {
        int64_t room = int64_t(MAX_IMAGE_SIZE) - e.byte_count;
        std::memcpy(e.output + e.byte_count, e.overflow, size_t(room));
    }
    e.byte_count += length;
}
