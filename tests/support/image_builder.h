// Test images: a tiny writer of the store forms, and the end of an image
// (far return, padding, trailer). Shared by the host, example and viewer
// tests and the host benchmark.
#pragma once
#include <cstdint>
#include <vector>

#include "dos.h"
#include "image_format.h"
#include "memory.h"

using Bytes = std::vector<uint8_t>;

inline void put_u16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// One store of 1, 2 or 4 pixels at column (the forms the compiler uses there).
inline void put_store(Bytes& out, uint16_t column, const uint8_t* pixels, int count) {
    bool short_form = column < SHORT_FORM_LIMIT;
    if (count == 4) out.push_back(OPERAND_SIZE_PREFIX);
    out.push_back(count == 1 ? STORE_BYTE_OPCODE : STORE_WORD_OPCODE);
    if (count != 2 && short_form) {
        out.push_back(MODRM_DI_DISP8);
        out.push_back(uint8_t(column));
    } else {
        out.push_back(MODRM_DI_DISP16);
        put_u16(out, column);
    }
    out.insert(out.end(), pixels, pixels + count);
}

// Far return, nop padding and the trailer: the size comes out a multiple of 4.
inline Bytes finish_image(Bytes code, uint16_t width, uint16_t height) {
    code.push_back(FAR_RETURN);
    while ((code.size() + IMAGE_TRAILER_SIZE) % 4 != 0) code.push_back(PADDING);
    put_u16(code, width);
    put_u16(code, height);
    return code;
}

// A non-planar image of an icon (row-major pixels, mask = transparent):
// every run of opaque pixels in stores of four, then two, then one.
inline Bytes icon_image(const Bytes& pixels, uint16_t width, uint16_t height, uint8_t mask = 0) {
    Bytes code;
    for (uint16_t row = 0; row < height; ++row) {
        if (row > 0) code.insert(code.end(), ROW_STEP.begin(), ROW_STEP.end());
        const uint8_t* line = pixels.data() + size_t(row) * width;
        for (uint16_t column = 0; column < width;) {
            if (line[column] == mask) {
                ++column;
                continue;
            }
            int run = 0;
            while (column + run < width && run < 4 && line[column + run] != mask) ++run;
            int count = run == 4 ? 4 : run >= 2 ? 2 : 1;
            put_store(code, column, line + column, count);
            column = uint16_t(column + count);
        }
    }
    return finish_image(code, width, height);
}

// An icon whose every pixel is opaque (never the mask value 0).
inline Bytes opaque_pixels(uint16_t width, uint16_t height) {
    Bytes pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(1 + i % 255);
    return pixels;
}

// An image that overwrites every general register but SP (upper halves
// DEADh), and DS and ES, then returns: what the blit entries give back shows.
inline Bytes clobbering_image() {
    Bytes code;
    const uint8_t mov_imm32[] = {0xB8, 0xB9, 0xBA, 0xBB, 0xBD, 0xBE, 0xBF};  // eax ecx edx ebx ebp esi edi
    for (int i = 0; i < 7; ++i) {
        code.insert(code.end(), {0x66, mov_imm32[i]});
        uint32_t junk = 0xDEAD0000u | uint32_t(0x100 * (i + 1) + i);
        for (int b = 0; b < 4; ++b) code.push_back(uint8_t(junk >> (8 * b)));
    }
    code.insert(code.end(), {0x8E, 0xD8, 0x8E, 0xC0});  // mov ds,ax; mov es,ax
    return finish_image(code, 1, 1);
}

// The image in a far-heap block of its own, as a host loads it.
inline far_ptr load_into_far_heap(const Bytes& image) {
    far_ptr block = farmalloc(image.size());
    copy_to_guest(linear_address(block), image.data(), image.size());
    return block;
}
