// The PC BIOS services: video (int 10h) and time (int 1Ah), installed as
// native handlers at machine reset, and the fonts in the video ROM.
#pragma once
#include <cstdint>

#include "memory.h"

void bios_video_install();     // vector 10h, fonts into ROM, BIOS data area video fields
void bios_time_install();      // vector 1Ah
far_ptr bios_font_8x8();       // codes 0-127, 8 bytes each, bit 7 leftmost
far_ptr bios_font_8x14();      // codes 0-255, 14 bytes each
uint8_t bios_video_mode();     // the current BIOS video mode (3 or 13h)
