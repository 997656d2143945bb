// The DOS and C run-time surface that program code uses, named as DOS C
// programmers know them.
#pragma once
#include <cstdint>

#include "far_ptr.h"
#include "port_io.h"
#include "ticks.h"

struct WORDREGS { uint16_t ax, bx, cx, dx, si, di, cflag, flags; };
struct BYTEREGS { uint8_t al, ah, bl, bh, cl, ch, dl, dh; };
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS { uint16_t es, cs, ss, ds; };
struct REGPACK { uint16_t r_ax, r_bx, r_cx, r_dx, r_bp, r_si, r_di, r_ds, r_es, r_flags; };

// Software interrupts from native code, through the vector table (a program's
// own handler is reached as guest code would reach it).
int int86(int interrupt_number, union REGS* in, union REGS* out);
int int86x(int interrupt_number, union REGS* in, union REGS* out, struct SREGS* segments);
void intr(int interrupt_number, struct REGPACK* registers);

// Interrupt vectors with DOS functions 35h/25h semantics.
far_ptr getvect(int vector);
void setvect(int vector, far_ptr handler);

int kbhit();                            // DOS function 0Bh: non-zero when a key waits
// Command 0: BIOS ticks since midnight (int 1Ah function 00h); command 1 sets them.
long biostime(int command, long new_time);
void disable();                         // native code's interrupt flag off
void enable();                          // and on

// The C library's rand as the DOS compilers have it: a 32-bit LCG,
// multiplier 22695477, increment 1, result bits 16-30, initial state 1.
int dos_rand();
void dos_srand(unsigned seed);

// Ctrl+C or Ctrl+Break (from the BIOS keyboard handler) and SIGINT in the
// terminal note a break; DOS function 0Bh acts on it through vector 23h,
// whose default handler ends the program through exit_program(1), so the
// exit routines still run.
void dos_note_break();
bool dos_break_pending();

// Program life: run_program resets the exit list, calls main_routine and
// then runs the exit list (last registered first) and returns main's status;
// exit_program runs the exit list, flushes stdout and ends the process.
int run_program(int (*main_routine)(int argc, char** argv), int argc, char** argv);
void program_atexit(void (*routine)());
[[noreturn]] void exit_program(int status);
