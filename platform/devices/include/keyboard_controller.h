// The keyboard controller (data port 60h, status port 64h, IRQ 1) and the
// BIOS keyboard: the buffer in the BIOS data area that the default vector-9
// handler fills, and the int 16h services that read it.
#pragma once
#include <cstdint>
#include <vector>

void keyboard_reset();  // registers ports 60h and 64h; nothing queued, no script
// Queues scan code bytes (set 1) as the keyboard sends them; the controller
// delivers them one at a time through port 60h and IRQ 1.
void keyboard_send(uint8_t scan_code);
// Scripted keyboard for tests: each byte is queued when the clock reaches its
// time (PIT clocks since midnight of day 0, as clock_now counts them).
struct ScriptedKey {
    uint64_t at_pit;
    uint8_t scan_code;
};
void keyboard_script(const std::vector<ScriptedKey>& keys);
// Queues due scripted keys; when the controller's output buffer is empty,
// moves the next byte into it and raises IRQ 1.
void keyboard_service_point();
// True when no byte is queued, scripted or waiting in the controller.
bool keyboard_idle();

// The BIOS keyboard buffer (BIOS data area 41Ah-43Dh): scan code in the high
// byte, ASCII in the low byte.
bool bios_key_waiting();
uint16_t bios_read_key();       // 0 when none waits
// The BIOS's own vector-9 handler and the int 16h services, installed at machine reset.
void bios_keyboard_handler_install();
