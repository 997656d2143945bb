#include "code_generator.h"

#include <cassert>

#include "emitter.h"
#include "image_format.h"
#include "plane_separation.h"

namespace {

void emit_sequence(Emitter& e, const uint8_t* bytes, uint32_t length) {
    begin_sequence(e, length);
    emit_bytes(e, bytes, length);
    end_sequence(e, length);
}

void emit_planar_prologue(Emitter& e) { emit_sequence(e, PLANAR_PROLOGUE.data(), PLANAR_PROLOGUE.size()); }

void emit_plane_header(Emitter& e, int64_t plane) {
    if (plane == 0)
        emit_sequence(e, PLANE0_HEADER.data(), PLANE0_HEADER.size());
    else
        emit_sequence(e, PLANE_HEADER.data(), PLANE_HEADER.size());
}

void emit_row_step(Emitter& e) { emit_sequence(e, ROW_STEP.data(), ROW_STEP.size()); }

// The displacement is the column: 8 bits below SHORT_FORM_LIMIT, else 16 bits.
void emit_byte_store(Emitter& e, int64_t column, const uint8_t* pixel) {
    assert(column >= 0 && column <= 0xFFFF);
    if (column < SHORT_FORM_LIMIT) {
        begin_sequence(e, BYTE_STORE_SHORT_LENGTH);
        emit_u8(e, STORE_BYTE_OPCODE);
        emit_u8(e, MODRM_DI_DISP8);
        emit_u8(e, uint8_t(column));
        emit_u8(e, pixel[0]);
        end_sequence(e, BYTE_STORE_SHORT_LENGTH);
    } else {
        begin_sequence(e, BYTE_STORE_LONG_LENGTH);
        emit_u8(e, STORE_BYTE_OPCODE);
        emit_u8(e, MODRM_DI_DISP16);
        emit_u16(e, uint16_t(column));
        emit_u8(e, pixel[0]);
        end_sequence(e, BYTE_STORE_LONG_LENGTH);
    }
}

// The word store has only the 16-bit displacement form.
void emit_word_store(Emitter& e, int64_t column, const uint8_t* pixels) {
    assert(column >= 0 && column <= 0xFFFF);
    begin_sequence(e, WORD_STORE_LENGTH);
    emit_u8(e, STORE_WORD_OPCODE);
    emit_u8(e, MODRM_DI_DISP16);
    emit_u16(e, uint16_t(column));
    emit_bytes(e, pixels, 2);  // immediate bytes in pixel order
    end_sequence(e, WORD_STORE_LENGTH);
}

void emit_dword_store(Emitter& e, int64_t column, const uint8_t* pixels) {
    assert(column >= 0 && column <= 0xFFFF);
    if (column < SHORT_FORM_LIMIT) {
        begin_sequence(e, DWORD_STORE_SHORT_LENGTH);
        emit_u8(e, OPERAND_SIZE_PREFIX);
        emit_u8(e, STORE_WORD_OPCODE);
        emit_u8(e, MODRM_DI_DISP8);
        emit_u8(e, uint8_t(column));
        emit_bytes(e, pixels, 4);
        end_sequence(e, DWORD_STORE_SHORT_LENGTH);
    } else {
        begin_sequence(e, DWORD_STORE_LONG_LENGTH);
        emit_u8(e, OPERAND_SIZE_PREFIX);
        emit_u8(e, STORE_WORD_OPCODE);
        emit_u8(e, MODRM_DI_DISP16);
        emit_u16(e, uint16_t(column));
        emit_bytes(e, pixels, 4);
        end_sequence(e, DWORD_STORE_LONG_LENGTH);
    }
}

// Far return, then no-ops up to a multiple of 4.
void emit_far_return(Emitter& e) {
    uint32_t padding = uint32_t((4 - (e.byte_count + 1) % 4) % 4);
    begin_sequence(e, 1 + padding);
    emit_u8(e, FAR_RETURN);
    for (uint32_t i = 0; i < padding; ++i) emit_u8(e, PADDING);
    end_sequence(e, 1 + padding);
}

// The trailer fields are the low 16 bits of width and height.
void emit_trailer(Emitter& e, int64_t width, int64_t height) {
    begin_sequence(e, IMAGE_TRAILER_SIZE);
    emit_u16(e, uint16_t(width));
    emit_u16(e, uint16_t(height));
    end_sequence(e, IMAGE_TRAILER_SIZE);
}

// Greedy from the left edge: at each column the widest store that the
// instruction size allows and the opaque run covers; no alignment.
void compile_row(Emitter& e, const uint8_t* row, int64_t row_width, uint8_t mask_value,
                 int16_t instruction_size) {
    int64_t column = 0;
    while (column < row_width) {
        const uint8_t* p = row + column;
        if (p[0] == mask_value) {
            column += 1;
        } else if (instruction_size >= 32 && column + 3 < row_width && p[1] != mask_value &&
                   p[2] != mask_value && p[3] != mask_value) {
            emit_dword_store(e, column, p);
            column += 4;
        } else if (instruction_size >= 16 && column + 1 < row_width && p[1] != mask_value) {
            emit_word_store(e, column, p);
            column += 2;
        } else if (instruction_size >= 8) {
            emit_byte_store(e, column, p);
            column += 1;
        } else {
            column += 1;
        }
    }
}

}  // namespace

int64_t compile_icon(uint8_t* output, uint8_t* pixels, int64_t width, int64_t height,
                     uint8_t mask_value, int16_t plane_mode, int16_t instruction_size) {
    bool planar = plane_mode == 4;
    int64_t planes = planar ? 4 : 1;
    if (planar) separate_planes(pixels, width, height);
    int64_t plane_row_width = width / planes;

    Emitter e = make_emitter(output);
    if (planar) emit_planar_prologue(e);
    // Plane p, row r starts at pixel (p * height + r) * plane_row_width.
    const uint8_t* row = pixels;
    for (int64_t plane = 0; plane < planes; ++plane) {
        if (planar) emit_plane_header(e, plane);
        for (int64_t r = 0; r < height; ++r) {
            if (r > 0) emit_row_step(e);
            compile_row(e, row, plane_row_width, mask_value, instruction_size);
            row += plane_row_width;
        }
    }
    emit_far_return(e);
    emit_trailer(e, plane_row_width * planes, height);
    return e.byte_count;
}
