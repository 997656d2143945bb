// The master 8259 interrupt controller: IRQ 0-7 on vectors 08h-0Fh (or where
// the initialisation words put them), command port 20h (end of interrupt,
// register reads, initialisation), mask register on port 21h.
#pragma once
#include <cstdint>

void pic_reset();                 // registers ports 20h/21h; IRR, ISR and mask cleared
void pic_raise_irq(int line);     // sets the request bit of line 0-7
void pic_lower_irq(int line);
// The vector of the highest-priority unmasked request not blocked by an
// in-service interrupt, or -1. Does not acknowledge.
int pic_pending_vector();
// Acknowledges the pending request: moves it from IRR to ISR, returns its vector.
int pic_acknowledge();
// Quick test for the interpreter's loop: true when pic_pending_vector() may be >= 0.
extern bool pic_interrupt_requested;
