// The keyboard controller: data port 60h, status port 64h, IRQ 1.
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
// Queues due scripted keys; when the controller's output buffer is empty and
// a millisecond has passed since the last byte (a keyboard's pace), moves
// the next byte into it and raises IRQ 1.
void keyboard_service_point();
// True when no byte is queued, scripted or waiting in the controller.
bool keyboard_idle();

// With the output buffer empty, when the next byte can reach it (a queued
// byte once its millisecond is up, else the next scripted one): a manual
// clock that waits for a key jumps there. False when none can come.
bool keyboard_next_delivery(uint64_t& at_pit);
