// The master 8259 interrupt controller: IRQ 0-7 on vectors 08h-0Fh (or where
// the initialisation words put them), command port 20h (end of interrupt,
// register reads, initialisation), mask register on port 21h.
#pragma once
#include <cstdint>

constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;  // the OCW2 that ends the interrupt in service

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
