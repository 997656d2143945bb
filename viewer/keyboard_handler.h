// The keyboard state handler: while it owns vector 9 it records every byte
// the keyboard controller delivers in key_state, and passes nothing on.
//
//   key_state[m]        1 while key m is held (make code m until its break)
//   key_state[m + 128]  1 while key m is up after its first release
#pragma once
#include <cstdint>

#include "native_code.h"
#include "far_ptr.h"

constexpr int KEY_STATE_SIZE = 256;
constexpr uint8_t KEYBOARD_VECTOR = 9;

extern volatile uint16_t key_state[KEY_STATE_SIZE];
extern far_ptr saved_keyboard_vector;

// The interrupt service routine for vector 9 (a native handler: the
// interrupted registers are left as they were).
void keyboard_handler(CpuState& cpu);
void install_keyboard_handler();
void remove_keyboard_handler();
