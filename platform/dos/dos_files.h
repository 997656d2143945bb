// DOS file handles on host files: int 21h functions 3Dh (open), 3Eh
// (close), 3Fh (read) and 40h (write). Handles 0-4 are the standard
// devices (standard output and standard error write to the host's); the
// files a program opens get 5 and up.
#pragma once
#include "cpu.h"

void int21_open_file(CpuState& cpu);   // DS:DX ASCIIZ name, AL access (0 read, 1 write, 2 both): AX handle
void int21_close_file(CpuState& cpu);  // BX handle
void int21_read_file(CpuState& cpu);   // BX handle, CX count, DS:DX buffer: AX bytes read (0 at the end)
void int21_write_file(CpuState& cpu);  // BX handle, CX count, DS:DX bytes: AX bytes written

// Closes every file a program opened (at its end, and at machine reset).
void dos_close_files();
