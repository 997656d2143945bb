/*
 * Checks how SDL scancodes become the bytes a PC keyboard sends, and which key combinations count
 * as host keys. Tables of cases pair an input with its exact expected result, while a sweep over
 * SDL's scancode range tests the rules that a list of chosen keys cannot prove. Byte sequences are
 * turned into vectors first, so that length and content are compared together. The tests set up
 * neither a machine nor a window and do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <SDL_keyboard.h>

#include "display_keys.h"

namespace {

// Takes only the first count bytes, so whatever else the array holds stays out of the comparison.
// A count of 0 gives an empty vector, which is how the tables write "sends nothing".
std::vector<uint8_t> bytes_of(const ScanBytes& scan) { return {scan.bytes, scan.bytes + scan.count}; }

// An empty vector is itself an expectation: nothing may be sent for that event. Pause has six make
// bytes and an empty release.
struct KeyCase {
    SDL_Scancode key;
    std::vector<uint8_t> make, release;
};

// The keys the viewer and the programs' loops watch, with the bytes a PC keyboard sends.
const KeyCase VIEWER_KEYS[] = {
    {SDL_SCANCODE_ESCAPE,    {0x01},       {0x81}},
    {SDL_SCANCODE_UP,        {0xE0, 0x48}, {0xE0, 0xC8}},
    {SDL_SCANCODE_DOWN,      {0xE0, 0x50}, {0xE0, 0xD0}},
    {SDL_SCANCODE_LEFT,      {0xE0, 0x4B}, {0xE0, 0xCB}},
    {SDL_SCANCODE_RIGHT,     {0xE0, 0x4D}, {0xE0, 0xCD}},
    {SDL_SCANCODE_HOME,      {0xE0, 0x47}, {0xE0, 0xC7}},
    {SDL_SCANCODE_END,       {0xE0, 0x4F}, {0xE0, 0xCF}},
    {SDL_SCANCODE_PAGEUP,    {0xE0, 0x49}, {0xE0, 0xC9}},
    {SDL_SCANCODE_PAGEDOWN,  {0xE0, 0x51}, {0xE0, 0xD1}},
    {SDL_SCANCODE_INSERT,    {0xE0, 0x52}, {0xE0, 0xD2}},
    {SDL_SCANCODE_DELETE,    {0xE0, 0x53}, {0xE0, 0xD3}},
    {SDL_SCANCODE_KP_8,      {0x48},       {0xC8}},
    {SDL_SCANCODE_KP_2,      {0x50},       {0xD0}},
    {SDL_SCANCODE_KP_4,      {0x4B},       {0xCB}},
    {SDL_SCANCODE_KP_6,      {0x4D},       {0xCD}},
    {SDL_SCANCODE_KP_7,      {0x47},       {0xC7}},
    {SDL_SCANCODE_KP_1,      {0x4F},       {0xCF}},
    {SDL_SCANCODE_KP_9,      {0x49},       {0xC9}},
    {SDL_SCANCODE_KP_3,      {0x51},       {0xD1}},
    {SDL_SCANCODE_KP_5,      {0x4C},       {0xCC}},
    {SDL_SCANCODE_KP_0,      {0x52},       {0xD2}},
    {SDL_SCANCODE_KP_PERIOD, {0x53},       {0xD3}},
    {SDL_SCANCODE_KP_PLUS,   {0x4E},       {0xCE}},
    {SDL_SCANCODE_KP_MINUS,  {0x4A},       {0xCA}},
    {SDL_SCANCODE_KP_ENTER,  {0xE0, 0x1C}, {0xE0, 0x9C}},
    {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
    {SDL_SCANCODE_RETURN,    {0x1C},       {0x9C}},
    {SDL_SCANCODE_SPACE,     {0x39},       {0xB9}},
    {SDL_SCANCODE_LCTRL,     {0x1D},       {0x9D}},
    {SDL_SCANCODE_RCTRL,     {0xE0, 0x1D}, {0xE0, 0x9D}},
    {SDL_SCANCODE_LALT,      {0x38},       {0xB8}},
    {SDL_SCANCODE_RALT,      {0xE0, 0x38}, {0xE0, 0xB8}},
    {SDL_SCANCODE_A,         {0x1E},       {0x9E}},
    {SDL_SCANCODE_F1,        {0x3B},       {0xBB}},
    {SDL_SCANCODE_F12,       {0x58},       {0xD8}},
    {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {SDL_SCANCODE_PAUSE,     {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},  // no break code at all
    {SDL_SCANCODE_F13,       {},           {}},  // not on a PC keyboard
    {SDL_SCANCODE_UNKNOWN,   {},           {}},
};

TEST(DisplayKeys, ViewerKeysSendTheirSet1Codes) {
    for (const KeyCase& c : VIEWER_KEYS) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        EXPECT_EQ(bytes_of(key_make_bytes(c.key)), c.make);
        EXPECT_EQ(bytes_of(key_break_bytes(c.key)), c.release);
    }
}

TEST(DisplayKeys, ScancodesOutsideTheTableSendNothing) {
    // One value below the range, the first one past its end and one far beyond: a lookup that
    // checks only one bound, or is off by one at the top, fails here.
    for (int key : {-1, int(SDL_NUM_SCANCODES), 100000}) {
        EXPECT_EQ(key_make_bytes(SDL_Scancode(key)).count, 0) << key;
        EXPECT_EQ(key_break_bytes(SDL_Scancode(key)).count, 0) << key;
    }
}

// Over the whole table: every make code is one byte below 80h, alone or after
// E0h, its break the same with bit 7 set; and no two keys share a code
// (but for the one key that SDL names twice).
TEST(DisplayKeys, EveryKeyHasItsOwnMakeCodeAndAMatchingBreak) {
    // Maps each code to the first key found with it, so that a clash can name both keys.
    std::map<uint16_t, SDL_Scancode> owner;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        auto key = SDL_Scancode(k);
        // These two send longer sequences that do not fit the one- or two-byte pattern below;
        // their exact bytes are in VIEWER_KEYS.
        if (key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
        std::vector<uint8_t> make = bytes_of(key_make_bytes(key)), release = bytes_of(key_break_bytes(key));
        SCOPED_TRACE(SDL_GetScancodeName(key));
        // A key without a make code must not send a break either. Leaving here also keeps
        // make.back() from being called on an empty vector.
        if (make.empty()) {
            EXPECT_TRUE(release.empty());
            continue;
        }
        // Fatal, unlike the checks around it, because the packing below has room for two bytes
        // only.
        ASSERT_LE(make.size(), 2u);
        if (make.size() == 2) {
            EXPECT_EQ(make[0], 0xE0);
        }
        EXPECT_LT(make.back(), 0x80);
        EXPECT_NE(make.back(), 0x00);
        // One or two bytes: the code as a number, the break code the make code with bit 7 set.
        uint16_t code = make.size() == 2 ? uint16_t(make[0] << 8 | make[1]) : make[0];
        // Only the low byte changes, as the E0h prefix stays the same in a break: grey Right gives
        // E04Dh, then E0CDh, so E0h CDh is expected; A gives 1Eh, then 9Eh.
        uint16_t break_code = uint16_t(code | 0x80);
        std::vector<uint8_t> expected_release = make.size() == 2
                                                    ? std::vector<uint8_t>{uint8_t(break_code >> 8), uint8_t(break_code)}
                                                    : std::vector<uint8_t>{uint8_t(break_code)};
        EXPECT_EQ(release, expected_release);
        // Must match Backslash exactly, and skips the ownership check, where the shared code would
        // count as a clash.
        if (key == SDL_SCANCODE_NONUSHASH) {
            EXPECT_EQ(make, bytes_of(key_make_bytes(SDL_SCANCODE_BACKSLASH)));
            continue;
        }
        // On a duplicate, emplace keeps the old entry and returns it, so it->second is the earlier
        // key. The prefix is part of the code: grey Right (E04Dh) and keypad 6 (4Dh) do not clash.
        auto [it, fresh] = owner.emplace(code, key);
        EXPECT_TRUE(fresh) << "shares its code with " << SDL_GetScancodeName(it->second);
    }
    // Without this, a lookup that returned nothing for every key would pass the whole loop.
    EXPECT_GE(owner.size(), 100u);  // the whole 102-key keyboard is there, not just a few keys
}

// The modifiers are a mask of SDL's KMOD bits, and several can be set at once.
struct HostKeyCase {
    SDL_Scancode key;
    uint16_t modifiers;
    HostKey expected;
};

// Either Alt or Ctrl key counts, and Num Lock or Caps Lock may be on as well, so comparing the
// whole mask with a single value would fail. The none rows change the key or the modifier of a
// valid combination.
const HostKeyCase HOST_KEYS[] = {
    {SDL_SCANCODE_RETURN,   KMOD_LALT,             HostKey::toggle_fullscreen},
    {SDL_SCANCODE_RETURN,   KMOD_RALT,             HostKey::toggle_fullscreen},
    {SDL_SCANCODE_KP_ENTER, KMOD_LALT,             HostKey::toggle_fullscreen},
    {SDL_SCANCODE_RETURN,   KMOD_LALT | KMOD_NUM,  HostKey::toggle_fullscreen},
    {SDL_SCANCODE_RETURN,   KMOD_NONE,             HostKey::none},
    {SDL_SCANCODE_RETURN,   KMOD_LCTRL,            HostKey::none},
    {SDL_SCANCODE_F5,       KMOD_LCTRL,            HostKey::screenshot},
    {SDL_SCANCODE_F5,       KMOD_RCTRL | KMOD_CAPS, HostKey::screenshot},
    {SDL_SCANCODE_F5,       KMOD_NONE,             HostKey::none},
    {SDL_SCANCODE_F5,       KMOD_LALT,             HostKey::none},
    {SDL_SCANCODE_F6,       KMOD_LCTRL,            HostKey::none},
    {SDL_SCANCODE_ESCAPE,   KMOD_LALT,             HostKey::none},
    {SDL_SCANCODE_UP,       KMOD_LCTRL,            HostKey::none},
};

TEST(DisplayKeys, HostKeysAreAltEnterAndCtrlF5Only) {
    for (const HostKeyCase& c : HOST_KEYS) {
        EXPECT_EQ(host_key_of(c.key, c.modifiers), c.expected)
            << SDL_GetScancodeName(c.key) << " with modifiers " << std::hex << c.modifiers;
    }
}

}  // namespace
