/*
 * Turns an SDL scancode into the set-1 bytes that a PC keyboard sends when the key goes down or
 * up, and tells which presses belong to the host window instead. A table of keys is spread at
 * compile time into an array indexed by scancode, so a lookup needs no search. The two keys with
 * irregular sequences are picked out before that lookup. An empty result means that there is
 * nothing to send. No state is kept between calls, so the caller has to remember which presses it
 * held back from the guest.
 */
#include "display_keys.h"

#include <array>

namespace {

// One key of the PC keyboard: its set-1 make code, after the E0 prefix for
// the grey keys of the enhanced keyboard. The break code is the make code
// plus 80h, after the same prefix.
struct KeyCode {
    SDL_Scancode key;
    uint8_t prefix;  // 00h or E0h
    // Below 80h in every row, which leaves the top bit free to mark a release: 1Ch becomes 9Ch.
    uint8_t code;
};

// The order of the rows does not matter, but each scancode may appear only once, since a later row
// would replace an earlier one in the index. Two scancodes may share a code, as the two for 2Bh
// do. Where a grey key and a keypad key share a code, only the prefix tells them apart: Up is E0h
// 48h, keypad 8 is plain 48h.
constexpr KeyCode KEY_CODES[] = {
    {SDL_SCANCODE_ESCAPE,         0x00, 0x01},
    {SDL_SCANCODE_1,              0x00, 0x02},
    {SDL_SCANCODE_2,              0x00, 0x03},
    {SDL_SCANCODE_3,              0x00, 0x04},
    {SDL_SCANCODE_4,              0x00, 0x05},
    {SDL_SCANCODE_5,              0x00, 0x06},
    {SDL_SCANCODE_6,              0x00, 0x07},
    {SDL_SCANCODE_7,              0x00, 0x08},
    {SDL_SCANCODE_8,              0x00, 0x09},
    {SDL_SCANCODE_9,              0x00, 0x0A},
    {SDL_SCANCODE_0,              0x00, 0x0B},
    {SDL_SCANCODE_MINUS,          0x00, 0x0C},
    {SDL_SCANCODE_EQUALS,         0x00, 0x0D},
    {SDL_SCANCODE_BACKSPACE,      0x00, 0x0E},
    {SDL_SCANCODE_TAB,            0x00, 0x0F},
    {SDL_SCANCODE_Q,              0x00, 0x10},
    {SDL_SCANCODE_W,              0x00, 0x11},
    {SDL_SCANCODE_E,              0x00, 0x12},
    {SDL_SCANCODE_R,              0x00, 0x13},
    {SDL_SCANCODE_T,              0x00, 0x14},
    {SDL_SCANCODE_Y,              0x00, 0x15},
    {SDL_SCANCODE_U,              0x00, 0x16},
    {SDL_SCANCODE_I,              0x00, 0x17},
    {SDL_SCANCODE_O,              0x00, 0x18},
    {SDL_SCANCODE_P,              0x00, 0x19},
    {SDL_SCANCODE_LEFTBRACKET,    0x00, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET,   0x00, 0x1B},
    {SDL_SCANCODE_RETURN,         0x00, 0x1C},
    {SDL_SCANCODE_LCTRL,          0x00, 0x1D},
    {SDL_SCANCODE_A,              0x00, 0x1E},
    {SDL_SCANCODE_S,              0x00, 0x1F},
    {SDL_SCANCODE_D,              0x00, 0x20},
    {SDL_SCANCODE_F,              0x00, 0x21},
    {SDL_SCANCODE_G,              0x00, 0x22},
    {SDL_SCANCODE_H,              0x00, 0x23},
    {SDL_SCANCODE_J,              0x00, 0x24},
    {SDL_SCANCODE_K,              0x00, 0x25},
    {SDL_SCANCODE_L,              0x00, 0x26},
    {SDL_SCANCODE_SEMICOLON,      0x00, 0x27},
    {SDL_SCANCODE_APOSTROPHE,     0x00, 0x28},
    {SDL_SCANCODE_GRAVE,          0x00, 0x29},
    {SDL_SCANCODE_LSHIFT,         0x00, 0x2A},
    {SDL_SCANCODE_BACKSLASH,      0x00, 0x2B},
    {SDL_SCANCODE_NONUSHASH,      0x00, 0x2B},  // the same key on an ISO keyboard
    {SDL_SCANCODE_Z,              0x00, 0x2C},
    {SDL_SCANCODE_X,              0x00, 0x2D},
    {SDL_SCANCODE_C,              0x00, 0x2E},
    {SDL_SCANCODE_V,              0x00, 0x2F},
    {SDL_SCANCODE_B,              0x00, 0x30},
    {SDL_SCANCODE_N,              0x00, 0x31},
    {SDL_SCANCODE_M,              0x00, 0x32},
    {SDL_SCANCODE_COMMA,          0x00, 0x33},
    {SDL_SCANCODE_PERIOD,         0x00, 0x34},
    {SDL_SCANCODE_SLASH,          0x00, 0x35},
    {SDL_SCANCODE_RSHIFT,         0x00, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY,    0x00, 0x37},
    {SDL_SCANCODE_LALT,           0x00, 0x38},
    {SDL_SCANCODE_SPACE,          0x00, 0x39},
    {SDL_SCANCODE_CAPSLOCK,       0x00, 0x3A},
    {SDL_SCANCODE_F1,             0x00, 0x3B},
    {SDL_SCANCODE_F2,             0x00, 0x3C},
    {SDL_SCANCODE_F3,             0x00, 0x3D},
    {SDL_SCANCODE_F4,             0x00, 0x3E},
    {SDL_SCANCODE_F5,             0x00, 0x3F},
    {SDL_SCANCODE_F6,             0x00, 0x40},
    {SDL_SCANCODE_F7,             0x00, 0x41},
    {SDL_SCANCODE_F8,             0x00, 0x42},
    {SDL_SCANCODE_F9,             0x00, 0x43},
    {SDL_SCANCODE_F10,            0x00, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR,   0x00, 0x45},
    {SDL_SCANCODE_SCROLLLOCK,     0x00, 0x46},
    {SDL_SCANCODE_KP_7,           0x00, 0x47},  // keypad Home
    {SDL_SCANCODE_KP_8,           0x00, 0x48},  // keypad Up
    {SDL_SCANCODE_KP_9,           0x00, 0x49},  // keypad PgUp
    {SDL_SCANCODE_KP_MINUS,       0x00, 0x4A},
    {SDL_SCANCODE_KP_4,           0x00, 0x4B},  // keypad Left
    {SDL_SCANCODE_KP_5,           0x00, 0x4C},
    {SDL_SCANCODE_KP_6,           0x00, 0x4D},  // keypad Right
    {SDL_SCANCODE_KP_PLUS,        0x00, 0x4E},
    {SDL_SCANCODE_KP_1,           0x00, 0x4F},  // keypad End
    {SDL_SCANCODE_KP_2,           0x00, 0x50},  // keypad Down
    {SDL_SCANCODE_KP_3,           0x00, 0x51},  // keypad PgDn
    {SDL_SCANCODE_KP_0,           0x00, 0x52},  // keypad Ins
    {SDL_SCANCODE_KP_PERIOD,      0x00, 0x53},  // keypad Del
    {SDL_SCANCODE_NONUSBACKSLASH, 0x00, 0x56},  // the extra key left of Z on an ISO keyboard
    {SDL_SCANCODE_F11,            0x00, 0x57},
    {SDL_SCANCODE_F12,            0x00, 0x58},
    {SDL_SCANCODE_INTERNATIONAL2, 0x00, 0x70},  // Katakana/Hiragana
    {SDL_SCANCODE_INTERNATIONAL1, 0x00, 0x73},  // Ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x00, 0x79},  // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x00, 0x7B},  // Muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 0x00, 0x7D},  // Yen
    // The grey keys of the enhanced keyboard.
    {SDL_SCANCODE_KP_ENTER,       0xE0, 0x1C},
    {SDL_SCANCODE_RCTRL,          0xE0, 0x1D},
    {SDL_SCANCODE_KP_DIVIDE,      0xE0, 0x35},
    {SDL_SCANCODE_RALT,           0xE0, 0x38},
    {SDL_SCANCODE_HOME,           0xE0, 0x47},
    {SDL_SCANCODE_UP,             0xE0, 0x48},
    {SDL_SCANCODE_PAGEUP,         0xE0, 0x49},
    {SDL_SCANCODE_LEFT,           0xE0, 0x4B},
    {SDL_SCANCODE_RIGHT,          0xE0, 0x4D},
    {SDL_SCANCODE_END,            0xE0, 0x4F},
    {SDL_SCANCODE_DOWN,           0xE0, 0x50},
    {SDL_SCANCODE_PAGEDOWN,       0xE0, 0x51},
    {SDL_SCANCODE_INSERT,         0xE0, 0x52},
    {SDL_SCANCODE_DELETE,         0xE0, 0x53},
    {SDL_SCANCODE_LGUI,           0xE0, 0x5B},
    {SDL_SCANCODE_RGUI,           0xE0, 0x5C},
    {SDL_SCANCODE_APPLICATION,    0xE0, 0x5D},
};

// Two keys send sequences of their own: Print Screen adds a fake left shift,
// and Pause sends its whole make-and-break sequence on the press and nothing
// on the release.
constexpr ScanBytes PRINT_SCREEN_MAKE  = {4, {0xE0, 0x2A, 0xE0, 0x37}};
// The release undoes the press in reverse order: first 37h + 80h = B7h, then the fake shift, 2Ah +
// 80h = AAh, each after its own E0h.
constexpr ScanBytes PRINT_SCREEN_BREAK = {4, {0xE0, 0xB7, 0xE0, 0xAA}};
// The second half repeats the first with 80h added to the codes: 1Dh becomes 9Dh and 45h becomes
// C5h, while the E1h prefix stays the same.
constexpr ScanBytes PAUSE_MAKE         = {6, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}};

// KEY_CODES by scancode; code 0 marks a key the PC keyboard lacks.
constexpr std::array<KeyCode, SDL_NUM_SCANCODES> build_key_index() {
    // The empty braces zero the whole array; key_bytes relies on this to recognise scancodes that
    // have no row.
    std::array<KeyCode, SDL_NUM_SCANCODES> index{};
    // A row whose scancode lay outside the array would stop the build, because the index is
    // evaluated at compile time.
    for (const KeyCode& entry : KEY_CODES) index[entry.key] = entry;
    return index;
}
// Being constexpr, the index is ready before any code runs and does not depend on the order in
// which globals are initialised.
constexpr std::array<KeyCode, SDL_NUM_SCANCODES> KEY_INDEX = build_key_index();

// Gives one or two bytes for a key with a row in the table, and none for any other. break_bit is
// 00h for a press and 80h for a release: releasing Up gives E0h C8h, releasing A gives 9Eh.
ScanBytes key_bytes(SDL_Scancode key, uint8_t break_bit) {
    ScanBytes out;
    // The scancode is used directly as an array index below, so a value outside the array has to
    // be turned away first.
    if (key < 0 || key >= SDL_NUM_SCANCODES) return out;
    const KeyCode& entry = KEY_INDEX[key];
    if (entry.code == 0) return out;
    // The prefix goes out first and without the break bit, since it is the same for press and
    // release.
    if (entry.prefix) out.bytes[out.count++] = entry.prefix;
    out.bytes[out.count++] = uint8_t(entry.code | break_bit);
    return out;
}

}  // namespace

ScanBytes key_make_bytes(SDL_Scancode key) {
    // Print Screen and Pause have no rows in KEY_CODES, so without these two tests they would
    // yield no bytes at all.
    if (key == SDL_SCANCODE_PRINTSCREEN) return PRINT_SCREEN_MAKE;
    if (key == SDL_SCANCODE_PAUSE) return PAUSE_MAKE;
    return key_bytes(key, 0x00);
}

ScanBytes key_break_bytes(SDL_Scancode key) {
    if (key == SDL_SCANCODE_PRINTSCREEN) return PRINT_SCREEN_BREAK;
    // The press has already sent the release codes as well, so the caller's loop over the bytes
    // has nothing to do here.
    if (key == SDL_SCANCODE_PAUSE) return {};
    return key_bytes(key, 0x80);
}

// Meant for a fresh press. For anything but none the caller keeps the key from the guest and also
// swallows its repeats and release; the modifier itself was an earlier press and has already gone
// to the guest.
HostKey host_key_of(SDL_Scancode key, uint16_t modifiers) {
    bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
    // KMOD_ALT covers both the left and the right Alt, so a single shared bit is enough, and
    // further modifiers do not prevent the match: Ctrl+Alt+Enter toggles fullscreen too.
    if (enter && (modifiers & KMOD_ALT)) return HostKey::toggle_fullscreen;
    if (key == SDL_SCANCODE_F5 && (modifiers & KMOD_CTRL)) return HostKey::screenshot;
    return HostKey::none;
}
