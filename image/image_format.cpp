/*
 * Recognises the parts of a precompiled image from its raw bytes: store instructions by opcode and
 * ModRM byte, the trailer by its distance from the end, and the planar kind by its first
 * little-endian word.
 */
#include "image_format.h"

uint32_t store_length(const uint8_t* b) {
    if (b[0] == STORE_BYTE_OPCODE) {
        if (b[1] == MODRM_DI_DISP8) return BYTE_STORE_SHORT_LENGTH;
        if (b[1] == MODRM_DI_DISP16) return BYTE_STORE_LONG_LENGTH;
        return 0;
    }
    if (b[0] == STORE_WORD_OPCODE) return b[1] == MODRM_DI_DISP16 ? WORD_STORE_LENGTH : 0;
    if (b[0] == OPERAND_SIZE_PREFIX && b[1] == STORE_WORD_OPCODE) {
        if (b[2] == MODRM_DI_DISP8) return DWORD_STORE_SHORT_LENGTH;
        if (b[2] == MODRM_DI_DISP16) return DWORD_STORE_LONG_LENGTH;
    }
    return 0;
}

// The five store forms have five different lengths, so the length alone separates them; 4 and 5
// are the byte stores, which cannot straddle a segment's end.
bool is_faulting_store(const uint8_t* b) {
    uint32_t length = store_length(b);
    return length == WORD_STORE_LENGTH || length == DWORD_STORE_SHORT_LENGTH || length == DWORD_STORE_LONG_LENGTH;
}

ImageTrailer read_trailer(const uint8_t* image, size_t size) {
    if (size < IMAGE_TRAILER_SIZE) return {0, 0};
    const uint8_t* t = image + size - IMAGE_TRAILER_SIZE;
    return {uint16_t(t[0] | (t[1] << 8)), uint16_t(t[2] | (t[3] << 8))};
}

bool is_planar_image(const uint8_t* image, size_t size) {
    return size >= 2 && uint16_t(image[0] | (image[1] << 8)) == PLANAR_SIGNATURE;
}
