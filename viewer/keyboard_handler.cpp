#include "keyboard_handler.h"

#include "dos.h"

volatile uint16_t key_state[KEY_STATE_SIZE];
far_ptr saved_keyboard_vector;

namespace {
constexpr unsigned KEYBOARD_DATA_PORT = 0x60;
constexpr unsigned PIC_COMMAND_PORT = 0x20;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t BREAK_BIT = 0x80;  // break code = make code + 80h
}  // namespace

void keyboard_handler(CpuState&) {
    uint8_t code = uint8_t(inp(KEYBOARD_DATA_PORT));
    // End of interrupt before the table is touched, so the next byte can be raised.
    outp(PIC_COMMAND_PORT, END_OF_INTERRUPT);
    key_state[code] = 1;
    key_state[code ^ BREAK_BIT] = 0;
}

void install_keyboard_handler() {
    saved_keyboard_vector = getvect(KEYBOARD_VECTOR);
    setvect(KEYBOARD_VECTOR, native_handler_address(keyboard_handler));
}

void remove_keyboard_handler() { setvect(KEYBOARD_VECTOR, saved_keyboard_vector); }
