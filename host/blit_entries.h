// The blit entries: far-call a precompiled image in place with DS:DI at the
// place of its top-left pixel and BX the row pitch, on the machine's register
// file, and give the caller its registers back.
//
//   entry            DS:DI handed to the image                         restored afterwards
//   blit_32          dest seg : EDI = dest off + pitch*y + x (32-bit)   EAX..EDI (32-bit), DS, SS
//   blit_16          dest seg : DI  = dest off + pitch*y + x (16-bit)   AX..DI (low halves), DS, SS
//   blit_normalized  linear position folded into DS, DI < 16 (or 64)   SI, DI, BP, SP, DS, SS
//
// ES and the flags are never restored; after blit_normalized, AX, BX, CX and
// DX hold its own arithmetic (offset, pitch, unit, segment). The entries check
// nothing: the caller answers for the destination, the position and the image.
#pragma once
#include <cstdint>

#include "far_ptr.h"

void blit_32(far_ptr destination, far_ptr image, uint32_t pitch, uint32_t x, uint32_t y);
void blit_16(far_ptr destination, far_ptr image, uint16_t pitch, uint16_t x, uint16_t y);
// A planar image (first word PLANAR_SIGNATURE) is normalized in units of 64
// pixels, any other in paragraphs of 16 bytes.
void blit_normalized(far_ptr destination, far_ptr image, uint16_t pitch, uint16_t x, uint16_t y);
