// Placeholder until the keyboard controller lands.
#include "keyboard.h"

void keyboard_reset() {}
void keyboard_send(uint8_t) {}
void keyboard_script(const std::vector<ScriptedKey>&) {}
void keyboard_service_point() {}
bool bios_key_waiting() { return false; }
// 0 is what the header promises when no key waits, which agrees with bios_key_waiting's false.
uint16_t bios_read_key() { return 0; }
void bios_keyboard_handler_install() {}
