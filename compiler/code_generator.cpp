#include "code_generator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emitter.h"
#include "image_format.h"
#include "plane_separation.h"

namespace {

void emit_sequence(Emitter& e, const uint8_t* bytes, uint32_t length) {
    Sequence s = begin_sequence(e, length);
    emit_bytes(s, bytes, length);
    end_sequence(e, s);
}

void emit_planar_prologue(Emitter& e) { emit_sequence(e, PLANAR_PROLOGUE.data(), PLANAR_PROLOGUE.size()); }

void emit_plane_header(Emitter& e, int64_t plane) {
    if (plane == 0)
        emit_sequence(e, PLANE0_HEADER.data(), PLANE0_HEADER.size());
    else
        emit_sequence(e, PLANE_HEADER.data(), PLANE_HEADER.size());
}

void emit_row_step(Emitter& e) { emit_sequence(e, ROW_STEP.data(), ROW_STEP.size()); }

// The store emitters are forced inline into the run loop: called, they cost
// more than the bytes they write.
//
// The displacement is the column: 8 bits below SHORT_FORM_LIMIT, else 16 bits.
// A store emitted with keep false is built aside and not counted (see end_sequence).
[[gnu::always_inline]] inline void emit_byte_store(Emitter& e, int64_t column, const uint8_t* pixel,
                                                   bool keep = true) {
    assert(column >= 0 && column <= 0xFFFF);
    if (column < SHORT_FORM_LIMIT) {
        Sequence s = begin_sequence(e, BYTE_STORE_SHORT_LENGTH, keep);
        emit_u8(s, STORE_BYTE_OPCODE);
        emit_u8(s, MODRM_DI_DISP8);
        emit_u8(s, uint8_t(column));
        emit_u8(s, pixel[0]);
        end_sequence(e, s, keep);
    } else {
        Sequence s = begin_sequence(e, BYTE_STORE_LONG_LENGTH, keep);
        emit_u8(s, STORE_BYTE_OPCODE);
        emit_u8(s, MODRM_DI_DISP16);
        emit_u16(s, uint16_t(column));
        emit_u8(s, pixel[0]);
        end_sequence(e, s, keep);
    }
}

// The word store has only the 16-bit displacement form.
[[gnu::always_inline]] inline void emit_word_store(Emitter& e, int64_t column, const uint8_t* pixels,
                                                   bool keep = true) {
    assert(column >= 0 && column <= 0xFFFF);
    Sequence s = begin_sequence(e, WORD_STORE_LENGTH, keep);
    emit_u8(s, STORE_WORD_OPCODE);
    emit_u8(s, MODRM_DI_DISP16);
    emit_u16(s, uint16_t(column));
    emit_bytes(s, pixels, 2);  // immediate bytes in pixel order
    end_sequence(e, s, keep);
}

[[gnu::always_inline]] inline void emit_dword_store(Emitter& e, int64_t column, const uint8_t* pixels) {
    assert(column >= 0 && column <= 0xFFFF);
    if (column < SHORT_FORM_LIMIT) {
        Sequence s = begin_sequence(e, DWORD_STORE_SHORT_LENGTH);
        emit_u8(s, OPERAND_SIZE_PREFIX);
        emit_u8(s, STORE_WORD_OPCODE);
        emit_u8(s, MODRM_DI_DISP8);
        emit_u8(s, uint8_t(column));
        emit_bytes(s, pixels, 4);
        end_sequence(e, s);
    } else {
        Sequence s = begin_sequence(e, DWORD_STORE_LONG_LENGTH);
        emit_u8(s, OPERAND_SIZE_PREFIX);
        emit_u8(s, STORE_WORD_OPCODE);
        emit_u8(s, MODRM_DI_DISP16);
        emit_u16(s, uint16_t(column));
        emit_bytes(s, pixels, 4);
        end_sequence(e, s);
    }
}

// Far return, then no-ops up to a multiple of 4.
void emit_far_return(Emitter& e) {
    uint32_t padding = uint32_t((4 - (e.byte_count + 1) % 4) % 4);
    Sequence s = begin_sequence(e, 1 + padding);
    emit_u8(s, FAR_RETURN);
    for (uint32_t i = 0; i < padding; ++i) emit_u8(s, PADDING);
    end_sequence(e, s);
}

// The trailer fields are the low 16 bits of width and height.
void emit_trailer(Emitter& e, int64_t width, int64_t height) {
    Sequence s = begin_sequence(e, IMAGE_TRAILER_SIZE);
    emit_u16(s, uint16_t(width));
    emit_u16(s, uint16_t(height));
    end_sequence(e, s);
}

// One bit per column of a row, set where the pixel differs from the mask
// value; bits past the row's end are clear. Runs of opaque pixels are then
// found a word at a time, with no branch per pixel.
void find_opaque_pixels(uint64_t* words, const uint8_t* row, int64_t width, uint8_t mask_value) {
    for (int64_t start = 0; start < width; start += 64) {
        int64_t count = std::min<int64_t>(64, width - start);
        const uint8_t* pixels = row + start;
        uint64_t word = 0;
        int64_t i = 0;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi8(char(mask_value));
        for (; i + 16 <= count; i += 16) {
            __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
            auto transparent = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, mask)));
            word |= uint64_t(~transparent & 0xFFFFu) << i;
        }
#endif
        for (; i < count; ++i) word |= uint64_t(pixels[i] != mask_value) << i;
        words[start / 64] = word;
    }
}

// The stores of one run of opaque pixels, greedy from its left end: the widest
// store the instruction size allows while the run is long enough, with no
// alignment. Five opaque pixels from column 1 give a dword at 1, a byte at 5.
//
// What is left of a run after its widest stores is at most a word and a
// byte store; both are emitted and kept or not by the run's length, so that
// random run lengths cost no mispredicted branches.
inline void compile_run(Emitter& e, const uint8_t* row, int64_t column, int64_t end, int16_t instruction_size) {
    auto pixel_in_run = [&](int64_t c) { return row[std::min(c, end - 1)]; };
    if (instruction_size >= 32) {
        for (; end - column >= 4; column += 4) emit_dword_store(e, column, row + column);
        bool word = end - column >= 2;
        const uint8_t pair[2] = {pixel_in_run(column), pixel_in_run(column + 1)};
        emit_word_store(e, column, pair, word);
        column += word ? 2 : 0;
        const uint8_t last = pixel_in_run(column);
        emit_byte_store(e, column, &last, column < end);
    } else if (instruction_size >= 16) {
        for (; end - column >= 2; column += 2) emit_word_store(e, column, row + column);
        const uint8_t last = pixel_in_run(column);
        emit_byte_store(e, column, &last, column < end);
    } else if (instruction_size >= 8) {
        for (; column < end; column += 1) emit_byte_store(e, column, row + column);
    }
}

// A store never reaches past its run, so none spans two rows or two planes.
// A set bit of `edges` marks a column where opacity changes: runs start and
// end there in turn.
void compile_row(Emitter& e, uint64_t* words, const uint8_t* row, int64_t row_width, uint8_t mask_value,
                 int16_t instruction_size) {
    find_opaque_pixels(words, row, row_width, mask_value);
    bool in_run = false;
    int64_t run_start = 0;
    uint64_t carry = 0;  // opacity of the column before this word
    for (int64_t base = 0; base < row_width; base += 64) {
        uint64_t word = words[base / 64];
        uint64_t edges = word ^ ((word << 1) | carry);
        carry = word >> 63;
        while (edges != 0) {
            int64_t column = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (in_run) compile_run(e, row, run_start, column, instruction_size);
            run_start = column;
            in_run = !in_run;
        }
    }
    if (in_run) compile_run(e, row, run_start, row_width, instruction_size);
}

}  // namespace

int64_t compile_icon(uint8_t* output, uint8_t* pixels, int64_t width, int64_t height,
                     uint8_t mask_value, int16_t plane_mode, int16_t instruction_size) {
    bool planar = plane_mode == 4;
    int64_t planes = planar ? 4 : 1;
    if (planar) separate_planes(pixels, width, height);
    int64_t plane_row_width = width / planes;

    std::vector<uint64_t> opaque_bits(size_t((plane_row_width + 63) / 64));
    Emitter e = make_emitter(output);
    if (planar) emit_planar_prologue(e);
    // Plane p, row r starts at pixel (p * height + r) * plane_row_width.
    const uint8_t* row = pixels;
    for (int64_t plane = 0; plane < planes; ++plane) {
        if (planar) emit_plane_header(e, plane);
        for (int64_t r = 0; r < height; ++r) {
            if (r > 0) emit_row_step(e);
            compile_row(e, opaque_bits.data(), row, plane_row_width, mask_value, instruction_size);
            row += plane_row_width;
        }
    }
    emit_far_return(e);
    emit_trailer(e, plane_row_width * planes, height);
    return e.byte_count;
}

int64_t max_icon_height(int16_t plane_mode) {
    bool planar = plane_mode == 4;
    int64_t planes = planar ? 4 : 1;
    int64_t fixed = planar ? int64_t(PLANAR_PROLOGUE.size() + PLANE0_HEADER.size() + 3 * PLANE_HEADER.size()) : 0;
    // Room for the code before the padding: the trailer sits at a multiple of 4.
    int64_t code_room = int64_t(MAX_IMAGE_SIZE - IMAGE_TRAILER_SIZE) - 1;  // the far return's byte
    int64_t row_step = int64_t(ROW_STEP.size());
    return (code_room - fixed) / (planes * row_step) + 1;
}
