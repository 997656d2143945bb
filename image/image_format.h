// The precompiled image: real-mode x86 code that stores every opaque pixel of
// an icon with immediate stores, then a far return, padding and a trailer.
//
//   non-planar:  [row 0][03 FB row 1]...[03 FB row h-1] CB 90* width height
//   planar:      PLANAR_PROLOGUE
//                PLANE0_HEADER  rows of plane 0
//                PLANE_HEADER   rows of plane 1   (x3, planes 1-3)
//                CB 90* width height
//
// The image is far-called with DS:DI at its top-left pixel and BX the row
// pitch (for planar images DI is a pixel index and BX a pitch in pixels).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_IMAGE_SIZE = 65536;      // one 64 KB segment
constexpr uint16_t PLANAR_SIGNATURE = 0xCF8B;   // mov cx,di: the first word of a planar image
constexpr uint32_t IMAGE_TRAILER_SIZE = 4;      // width word, height word
constexpr uint32_t MIN_IMAGE_SIZE = 8;
constexpr uint32_t MIN_PLANAR_IMAGE_SIZE = 84;

constexpr std::array<uint8_t, 24> PLANAR_PROLOGUE = {
    0x8B, 0xCF,        // mov cx,di      CX = pixel index
    0xC1, 0xEF, 0x02,  // shr di,2       DI = byte offset within each plane
    0x80, 0xE1, 0x03,  // and cl,3       CL = start plane
    0xB4, 0x11,        // mov ah,11h     plane bit pattern 0001 0001
    0xD2, 0xC4,        // rol ah,cl      the start plane's bit in both halves
    0x88, 0xE5,        // mov ch,ah      CH carries the bit from plane to plane
    0xB0, 0x02,        // mov al,2       sequencer index 2: Map Mask
    0xBA, 0xC4, 0x03,  // mov dx,3C4h    sequencer index port
    0x8B, 0xF7,        // mov si,di      SI = first row's byte offset
    0xC1, 0xEB, 0x02,  // shr bx,2       BX = bytes per row within a plane
};

constexpr std::array<uint8_t, 6> PLANE0_HEADER = {
    0x88, 0xEC,        // mov ah,ch
    0x80, 0xE4, 0x0F,  // and ah,0Fh     AH = the plane bit
    0xEF,              // out dx,ax      Map Mask = that plane
};

constexpr std::array<uint8_t, 16> PLANE_HEADER = {
    0xD0, 0xC5,        // rol ch,1       next plane
    0x88, 0xEC,        // mov ah,ch
    0x80, 0xE4, 0x0F,  // and ah,0Fh
    0xEF,              // out dx,ax      Map Mask = the new plane
    0x80, 0xFD, 0x11,  // cmp ch,11h     back at plane 0?
    0x75, 0x01,        // jne +1
    0x46,              // inc si         past the wrap, one byte further right
    0x8B, 0xFE,        // mov di,si      DI = first row of this plane
};

constexpr std::array<uint8_t, 2> ROW_STEP = {0x03, 0xFB};  // add di,bx
constexpr uint8_t FAR_RETURN = 0xCB;                       // retf
constexpr uint8_t PADDING = 0x90;                          // nop

// The store forms, all [di+disp] with an immediate:
//   C6 45 d8 i8           byte,  short   4     C6 85 d16 i8        byte,  long   5
//   C7 85 d16 i16         word           6
//   66 C7 45 d8 i32       dword, short   8     66 C7 85 d16 i32    dword, long   9
constexpr uint8_t OPERAND_SIZE_PREFIX = 0x66;
constexpr uint8_t STORE_BYTE_OPCODE = 0xC6;
constexpr uint8_t STORE_WORD_OPCODE = 0xC7;
constexpr uint8_t MODRM_DI_DISP8 = 0x45;
constexpr uint8_t MODRM_DI_DISP16 = 0x85;
constexpr uint32_t SHORT_FORM_LIMIT = 128;  // columns below this take an 8-bit displacement

constexpr uint32_t BYTE_STORE_SHORT_LENGTH = 4;
constexpr uint32_t BYTE_STORE_LONG_LENGTH = 5;
constexpr uint32_t WORD_STORE_LENGTH = 6;
constexpr uint32_t DWORD_STORE_SHORT_LENGTH = 8;
constexpr uint32_t DWORD_STORE_LONG_LENGTH = 9;

// The length of the store whose first bytes are given (at least three), or 0
// when they are none of the five store forms.
uint32_t store_length(const uint8_t* first_bytes);
// True for the forms that can fault at the end of a segment: the word store
// (C7 85) and both doubleword stores (66 C7 45, 66 C7 85).
bool is_faulting_store(const uint8_t* first_bytes);

// The trailer of an image of `size` bytes, as readers take it from its end.
struct ImageTrailer {
    uint16_t width;
    uint16_t height;
};
ImageTrailer read_trailer(const uint8_t* image, size_t size);
bool is_planar_image(const uint8_t* image, size_t size);
// True when a file of `size` bytes can hold an image: any other size puts no
// trailer where a reader looks for it. (MAX_IMAGE_SIZE is checked apart.)
constexpr bool is_image_size(uint32_t size) { return size >= MIN_IMAGE_SIZE && size % 4 == 0; }
