// The BIOS keyboard: the default vector-9 handler keeps the shift states
// and turns make codes into scan/ASCII words in the ring buffer of the BIOS
// data area:
//
//   0040:0017  shift flags        0040:001A  head (offset of the next key)
//   0040:0018  held toggle keys   0040:001C  tail (offset of the next free word)
//   0040:0080  buffer start (1Eh) 0040:001E-003D  16 words, 15 usable
//   0040:0082  buffer end (3Eh)   0040:0096  E0/E1 prefix, enhanced keyboard
//
// and the int 16h services that read it.
#include <chrono>
#include <thread>

#include "bios.h"
#include "bios_data_area.h"
#include "clock.h"
#include "cpu.h"
#include "keyboard_controller.h"
#include "memory.h"
#include "pic.h"
#include "ports.h"
#include "run_control.h"

namespace {

constexpr uint16_t DATA_PORT = 0x60;

// ---- The keyboard's fields of the BIOS data area (bios_data_area.h).

enum : uint8_t {  // BDA_SHIFT_FLAGS
    RIGHT_SHIFT = 0x01, LEFT_SHIFT = 0x02, CTRL = 0x04, ALT = 0x08,
    SCROLL_LOCK = 0x10, NUM_LOCK = 0x20, CAPS_LOCK = 0x40, INSERT = 0x80,
};
enum : uint8_t {  // BDA_KEYBOARD_STATUS
    LAST_WAS_E1 = 0x01, LAST_WAS_E0 = 0x02, ENHANCED_KEYBOARD = 0x10,
};

bool buffer_store(uint16_t key) {
    uint16_t tail = bda_word(BDA_KEY_TAIL);
    uint16_t next = uint16_t(tail + 2);
    if (next >= bda_word(BDA_KEY_BUFFER_LIMIT)) next = bda_word(BDA_KEY_BUFFER_START);
    if (next == bda_word(BDA_KEY_HEAD)) return false;  // full: the key is lost, as a BIOS beeps it away
    set_bda_word(tail, key);
    set_bda_word(BDA_KEY_TAIL, next);
    return true;
}

// ---- The key map: set-1 make code -> scan/ASCII word, without and with
// Shift, with Ctrl and with Alt; 0 where the combination gives no key.

struct KeyWords {
    uint16_t normal, shifted, ctrl, alt;
};

constexpr KeyWords KEY_MAP[] = {
    //  normal  shifted  ctrl    alt        make code, key
    {0x0000, 0x0000, 0x0000, 0x0000},  // 00
    {0x011B, 0x011B, 0x011B, 0x0100},  // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800},  // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},  // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00},  // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00},  // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00},  // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00},  // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00},  // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000},  // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100},  // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},  // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100},  // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200},  // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300},  // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400},  // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500},  // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600},  // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700},  // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800},  // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900},  // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // 1C Enter
    {0x0000, 0x0000, 0x0000, 0x0000},  // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},  // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000},  // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100},  // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200},  // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300},  // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400},  // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500},  // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600},  // 26 l
    {0x273B, 0x273A, 0x0000, 0x2700},  // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x2800},  // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x2900},  // 29 ` ~
    {0x0000, 0x0000, 0x0000, 0x0000},  // 2A Left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},  // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},  // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000},  // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100},  // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200},  // 32 m
    {0x332C, 0x333C, 0x0000, 0x3300},  // 33 , <
    {0x342E, 0x343E, 0x0000, 0x3400},  // 34 . >
    {0x352F, 0x353F, 0x0000, 0x3500},  // 35 / ?
    {0x0000, 0x0000, 0x0000, 0x0000},  // 36 Right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},  // 37 keypad *
    {0x0000, 0x0000, 0x0000, 0x0000},  // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // 39 Space
    {0x0000, 0x0000, 0x0000, 0x0000},  // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // 44 F10
    {0x0000, 0x0000, 0x0000, 0x0000},  // 45 Num Lock
    {0x0000, 0x0000, 0x0000, 0x0000},  // 46 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0x0000},  // 47 keypad 7 Home
    {0x4800, 0x4838, 0x8D00, 0x0000},  // 48 keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0x0000},  // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0x0000},  // 4B keypad 4 Left
    {0x0000, 0x4C35, 0x8F00, 0x0000},  // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0x0000},  // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0x0000},  // 4F keypad 1 End
    {0x5000, 0x5032, 0x9100, 0x0000},  // 50 keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0x0000},  // 51 keypad 3 PgDn
    {0x5200, 0x5230, 0x9200, 0x0000},  // 52 keypad 0 Ins
    {0x5300, 0x532E, 0x9300, 0x0000},  // 53 keypad . Del
    {0x0000, 0x0000, 0x0000, 0x0000},  // 54 SysRq
    {0x0000, 0x0000, 0x0000, 0x0000},  // 55
    {0x565C, 0x567C, 0x0000, 0x0000},  // 56 \ | of 102-key keyboards
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 58 F12
};
constexpr uint8_t KEY_MAP_SIZE = sizeof KEY_MAP / sizeof KEY_MAP[0];

constexpr uint8_t MAKE_C = 0x2E;
constexpr uint8_t MAKE_SCROLL_LOCK = 0x46;
constexpr uint8_t FIRST_KEYPAD = 0x47, LAST_KEYPAD = 0x53;

// Shift and toggle keys: the flag each one holds or toggles.
struct ShiftKey {
    uint8_t make_code;
    uint8_t flag;      // in 0040:0017
    bool toggles;      // a lock key: its flag in 0040:0018 marks it held
};
constexpr ShiftKey SHIFT_KEYS[] = {
    {0x2A, LEFT_SHIFT, false},
    {0x36, RIGHT_SHIFT, false},
    {0x1D, CTRL, false},
    {0x38, ALT, false},
    {0x3A, CAPS_LOCK, true},
    {0x45, NUM_LOCK, true},
    {0x46, SCROLL_LOCK, true},
};

// A shift key's make or break code: updates the flags, true when code was one.
bool update_shift_state(uint8_t code, bool released, bool grey) {
    uint8_t flags = bda_byte(BDA_SHIFT_FLAGS);
    if (code == MAKE_SCROLL_LOCK && (grey || (flags & CTRL))) return false;  // Ctrl+Break
    for (const ShiftKey& key : SHIFT_KEYS) {
        if (key.make_code != code) continue;
        if (grey && key.flag != CTRL && key.flag != ALT) return true;  // E0 2A and kin: fake shifts
        uint8_t held = bda_byte(BDA_HELD_FLAGS);
        if (!key.toggles) {
            flags = uint8_t(released ? (flags & ~key.flag) : (flags | key.flag));
        } else if (released) {
            held = uint8_t(held & ~key.flag);
        } else if (!(held & key.flag)) {  // typematic repeats do not toggle again
            flags = uint8_t(flags ^ key.flag);
            held = uint8_t(held | key.flag);
        }
        set_bda_byte(BDA_SHIFT_FLAGS, flags);
        set_bda_byte(BDA_HELD_FLAGS, held);
        return true;
    }
    return false;
}

bool is_letter(uint16_t word) {
    uint8_t ascii = uint8_t(word);
    return ascii >= 'a' && ascii <= 'z';
}

uint16_t translate_make_code(uint8_t code, bool grey, uint8_t flags) {
    if (code >= KEY_MAP_SIZE) return 0;
    const KeyWords& words = KEY_MAP[code];
    if (grey) {  // the grey keys of an enhanced keyboard: never digits
        if (code == 0x1C) return words.normal;  // keypad Enter
        if (code == 0x35) return 0x352F;        // keypad /
        if (code < FIRST_KEYPAD || code > LAST_KEYPAD) return 0;
        return (flags & CTRL) ? words.ctrl : words.normal;
    }
    if (flags & ALT) return words.alt;
    if (flags & CTRL) return words.ctrl;
    bool shift = (flags & (LEFT_SHIFT | RIGHT_SHIFT)) != 0;
    if (is_letter(words.normal)) shift = shift != ((flags & CAPS_LOCK) != 0);
    if (code >= FIRST_KEYPAD && code <= LAST_KEYPAD && words.normal != 0x4A2D && words.normal != 0x4E2B)
        shift = shift != ((flags & NUM_LOCK) != 0);
    return shift ? words.shifted : words.normal;
}

// Pause sends E1 1D 45 E1 9D C5: the two codes after each E1 give no key.
constexpr int CODES_AFTER_E1 = 2;
struct BiosKeyboard {
    int pause_codes_left = 0;
    bool break_noted = false;
};
BiosKeyboard keyboard;

void process_scan_code(uint8_t code) {
    uint8_t status = bda_byte(BDA_KEYBOARD_STATUS);
    uint8_t plain_status = uint8_t(status & ~(LAST_WAS_E0 | LAST_WAS_E1));
    if (code == 0xE0 || code == 0xE1) {
        set_bda_byte(BDA_KEYBOARD_STATUS, uint8_t(plain_status | (code == 0xE0 ? LAST_WAS_E0 : LAST_WAS_E1)));
        if (code == 0xE1) keyboard.pause_codes_left = CODES_AFTER_E1;
        return;
    }
    set_bda_byte(BDA_KEYBOARD_STATUS, plain_status);
    if (keyboard.pause_codes_left > 0) {
        --keyboard.pause_codes_left;
        return;
    }
    if (code == 0x00 || code == 0xFA || code == 0xFE || code == 0xFF) return;  // controller replies

    bool grey = (status & LAST_WAS_E0) != 0;
    bool released = (code & 0x80) != 0;
    uint8_t make = uint8_t(code & 0x7F);
    if (update_shift_state(make, released, grey) || released) return;

    uint8_t flags = bda_byte(BDA_SHIFT_FLAGS);
    if ((flags & CTRL) && (make == MAKE_C || make == MAKE_SCROLL_LOCK) && !(flags & ALT)) {
        keyboard.break_noted = true;  // Ctrl+C, Ctrl+Break: for DOS to act on, not a key
        return;
    }
    uint16_t key = translate_make_code(make, grey, flags);
    if (key == 0x5200) set_bda_byte(BDA_SHIFT_FLAGS, uint8_t(flags ^ INSERT));
    if (key != 0) buffer_store(key);
}

// The BIOS's vector-9 handler.
void bios_keyboard_handler(CpuState&) {
    uint8_t code = port_in8(DATA_PORT);
    process_scan_code(code);
    port_out8(PIC_COMMAND_PORT, NON_SPECIFIC_EOI);
}

// ---- int 16h.

uint16_t buffer_peek() { return bda_word(bda_word(BDA_KEY_HEAD)); }

bool int_16h_before_frame(const CpuState& cpu) {
    uint16_t ip = frame_ip(cpu);
    return mem_read8(linear_address(frame_cs(cpu), uint16_t(ip - 2))) == 0xCD &&
           mem_read8(linear_address(frame_cs(cpu), uint16_t(ip - 1))) == 0x16;
}

// Native code waits as the BIOS would, with interrupts enabled. A manual
// clock jumps to the next scripted key, and gives up when no key can come.
void wait_for_key() {
    bool interrupts = machine_interrupts_enabled();
    machine_set_interrupts_enabled(true);
    while (!bios_key_waiting() && !machine_stop_requested()) {
        if (clock_is_manual()) {
            if (keyboard_idle()) break;
            uint64_t next_at = 0;
            if (keyboard_next_delivery(next_at) && next_at > clock_now()) clock_advance(next_at - clock_now());
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        service_point();
    }
    machine_set_interrupts_enabled(interrupts);
}

// Guest code waits in stretches charged to its run's budget, so the wait
// ends when the budget does or a break comes, with or without a key.
constexpr uint64_t GUEST_WAIT_STRETCH = PIT_HZ / 2000;  // half a millisecond

// True when a key came (or the machine stopped), false when the time ran out.
bool guest_wait_for_key() {
    bool interrupts = machine_interrupts_enabled();
    machine_set_interrupts_enabled(true);
    bool in_time = true;
    while (!bios_key_waiting() && !machine_stop_requested()) {
        if (clock_is_manual()) clock_advance(GUEST_WAIT_STRETCH);
        else std::this_thread::sleep_for(std::chrono::microseconds(500));
        service_point();
        if (!charge_guest_wait(GUEST_WAIT_STRETCH)) {
            in_time = bios_key_waiting();
            break;
        }
    }
    machine_set_interrupts_enabled(interrupts);
    return in_time;
}

void int16_read_key(CpuState& cpu) {
    if (!bios_key_waiting()) {
        if (!native_handler_reached_from_guest()) {
            wait_for_key();
        } else if (!guest_wait_for_key() && int_16h_before_frame(cpu)) {
            // The run's time ran out before a key came: the INT is taken
            // again if the run goes on (a DOS program's next slice); a far
            // call, its budget spent, ends here.
            set_frame_ip(cpu, uint16_t(frame_ip(cpu) - 2));
            return;
        }
    }
    set_reg16(cpu, EAX, bios_read_key());
}

void int16_check_key(CpuState& cpu) {
    bool waiting = bios_key_waiting();
    if (waiting) set_reg16(cpu, EAX, buffer_peek());
    uint16_t flags = frame_flags(cpu);
    set_frame_flags(cpu, uint16_t(waiting ? (flags & ~FLAG_ZF) : (flags | FLAG_ZF)));
}

void int16_shift_flags(CpuState& cpu) { set_reg8(cpu, AL, bda_byte(BDA_SHIFT_FLAGS)); }

void int16_extended_shift_flags(CpuState& cpu) {
    set_reg8(cpu, AL, bda_byte(BDA_SHIFT_FLAGS));
    set_reg8(cpu, AH, bda_byte(BDA_HELD_FLAGS));
}

void int16_store_key(CpuState& cpu) { set_reg8(cpu, AL, buffer_store(reg16(cpu, ECX)) ? 0 : 1); }

void int16_handler(CpuState& cpu) {
    switch (reg8(cpu, AH)) {
    case 0x00: case 0x10: int16_read_key(cpu); break;
    case 0x01: case 0x11: int16_check_key(cpu); break;
    case 0x02: int16_shift_flags(cpu); break;
    case 0x05: int16_store_key(cpu); break;
    case 0x12: int16_extended_shift_flags(cpu); break;
    default: break;
    }
}

}  // namespace

bool bios_key_waiting() { return bda_word(BDA_KEY_HEAD) != bda_word(BDA_KEY_TAIL); }

uint16_t bios_read_key() {
    uint16_t head = bda_word(BDA_KEY_HEAD);
    if (head == bda_word(BDA_KEY_TAIL)) return 0;
    uint16_t key = bda_word(head);
    uint16_t next = uint16_t(head + 2);
    if (next >= bda_word(BDA_KEY_BUFFER_LIMIT)) next = bda_word(BDA_KEY_BUFFER_START);
    set_bda_word(BDA_KEY_HEAD, next);
    return key;
}

void bios_keyboard_handler_install() {
    set_bda_word(BDA_KEY_BUFFER_START, BDA_KEY_BUFFER);
    set_bda_word(BDA_KEY_BUFFER_LIMIT, BDA_KEY_BUFFER_END);
    set_bda_word(BDA_KEY_HEAD, BDA_KEY_BUFFER);
    set_bda_word(BDA_KEY_TAIL, BDA_KEY_BUFFER);
    set_bda_byte(BDA_SHIFT_FLAGS, 0);
    set_bda_byte(BDA_HELD_FLAGS, 0);
    set_bda_byte(BDA_KEYBOARD_STATUS, ENHANCED_KEYBOARD);
    keyboard = BiosKeyboard{};
    set_interrupt_vector(0x09, native_handler_address(bios_keyboard_handler));
    set_interrupt_vector(0x16, native_handler_address(int16_handler));
}

bool bios_break_noted() { return keyboard.break_noted; }
void bios_clear_break() { keyboard.break_noted = false; }
