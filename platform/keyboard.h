// The keyboard controller (data port 60h, IRQ 1) and the BIOS keyboard
// buffer that the default vector-9 handler fills.
#pragma once
#include <cstdint>
#include <vector>

void keyboard_reset();
// Queues scan code bytes (set 1) as the keyboard sends them; the controller
// delivers them one at a time through port 60h and IRQ 1.
void keyboard_send(uint8_t scan_code);
// Scripted keyboard for tests: each byte is queued when the clock reaches its time.
struct ScriptedKey {
    uint64_t at_pit;
    uint8_t scan_code;
};
void keyboard_script(const std::vector<ScriptedKey>& keys);
void keyboard_service_point();  // queues due scripted keys, raises IRQ 1 when a byte waits

// The BIOS keyboard buffer (BIOS data area 41Ah-43Dh): scan code in the high
// byte, ASCII in the low byte.
bool bios_key_waiting();
uint16_t bios_read_key();       // 0 when none waits
// The BIOS's own vector-9 handler, installed at machine reset.
void bios_keyboard_handler_install();
