// The PC keyboard as the window sees it: host keys (SDL scancodes, which name
// physical key positions) to the bytes of scan code set 1, and the key
// combinations the window keeps for itself.
#pragma once
#include <SDL_scancode.h>
#include <SDL_keycode.h>

#include <cstdint>

// The bytes one key event sends, in order: at most a Print Screen or Pause sequence.
struct ScanBytes {
    uint8_t count = 0;
    uint8_t bytes[6] = {};
};

// Pressing (or holding: each typematic repeat sends the make code again) and
// releasing a key. A key the PC keyboard lacks sends nothing.
ScanBytes key_make_bytes(SDL_Scancode key);
ScanBytes key_break_bytes(SDL_Scancode key);

// Combinations the window handles itself; the guest never sees them.
enum class HostKey { none, toggle_fullscreen, screenshot };
HostKey host_key_of(SDL_Scancode key, uint16_t modifiers);  // modifiers: SDL_Keymod bits
