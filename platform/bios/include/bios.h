// The PC BIOS services: video (int 10h), keyboard (int 9, int 16h) and time
// (int 1Ah), installed as native handlers at machine reset, and the fonts in
// the video ROM.
#pragma once
#include <cstdint>

#include "bios_data_area.h"
#include "cpu.h"
#include "memory.h"

// Vector 10h, the fonts into the video ROM, and mode 3 with its BIOS data
// area fields. Needs the VGA (vga_reset) in place.
void bios_video_install();
void bios_time_install();      // vector 1Ah
far_ptr bios_font_8x8();       // codes 0-127, 8 bytes each, bit 7 leftmost
far_ptr bios_font_8x8_upper(); // codes 128-255 of the same font
far_ptr bios_font_8x14();      // codes 0-255, 14 bytes each
uint8_t bios_video_mode();     // the current BIOS video mode (3 or 13h)

// The BIOS keyboard buffer (BIOS data area 41Ah-43Dh): scan code in the high
// byte, ASCII in the low byte.
bool bios_key_waiting();
uint16_t bios_read_key();       // 0 when none waits
// The BIOS's own vector-9 handler and the int 16h services, installed at machine reset.
void bios_keyboard_handler_install();
// Ctrl+C and Ctrl+Break give no key: the handler notes a break for DOS to act on.
bool bios_break_noted();
void bios_clear_break();

// The int 10h handler itself, on the interrupted registers:
//   AH = 00h  set mode AL (3 or 13h; bit 7 keeps video memory)
//   AH = 02h  set cursor of page BH to row DH, column DL
//   AH = 03h  get cursor of page BH: DH, DL, and the cursor shape in CX
//   AH = 0Eh  teletype output of AL (in mode 13h an 8x8 glyph in colour BL)
//   AH = 0Fh  get mode: AL mode, AH columns, BH active page
//   AH = 10h  DAC: AL = 10h set one (BX, DH CH CL), 12h set block (BX first, CX count, ES:DX table),
//             15h get one, 17h get block
//   AH = 11h  AL = 30h font information: ES:BP the font of BH (2: 8x14, 3: 8x8, 4: 8x8 upper half),
//             CX bytes per character of the screen's font, DL screen rows - 1
void bios_video_interrupt(CpuState& cpu);
