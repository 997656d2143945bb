// The keyboard controller: scan code bytes wait in a queue; one at a time
// moves into the output buffer (status bit 0 of port 64h), raising IRQ 1,
// and a read of port 60h empties it. The next byte follows at a service
// point once the buffer is empty and a byte's time has passed: a keyboard
// sends about one byte a millisecond, so a press and its release that are
// queued together still reach the program a millisecond apart.
#include "keyboard_controller.h"

#include <algorithm>
#include <deque>

#include "clock.h"
#include "pic.h"
#include "ports.h"

namespace {

constexpr uint16_t DATA_PORT = 0x60;
constexpr uint16_t STATUS_PORT = 0x64;
constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t STATUS_IDLE = 0x14;  // system flag, keyboard not inhibited
constexpr int KEYBOARD_IRQ = 1;
constexpr uint64_t BYTE_TIME = PIT_HZ / 1000;

struct KeyboardController {
    std::deque<uint8_t> queued;      // sent, not yet in the output buffer
    std::vector<ScriptedKey> script;
    size_t next_scripted = 0;
    uint8_t output_byte = 0;
    bool output_full = false;
    uint64_t next_byte_at = 0;       // the clock before which no further byte is delivered
    uint32_t script_polls = 0;       // service points since the real clock was last read for the script
};
KeyboardController kbc;

uint8_t read_port(uint16_t port) {
    if (port == STATUS_PORT) return uint8_t(STATUS_IDLE | (kbc.output_full ? STATUS_OUTPUT_FULL : 0));
    kbc.output_full = false;
    pic_lower_irq(KEYBOARD_IRQ);
    return kbc.output_byte;
}

void write_port(uint16_t, uint8_t) {}  // controller and keyboard commands are not modelled

// With the real clock the script is looked at every 64th service point:
// reading the host clock at each one would cost a blit loop a tenth of its
// speed, and a scripted key then comes some microseconds late at most.
constexpr uint32_t REAL_CLOCK_SCRIPT_POLL = 64;

void queue_due_scripted_keys() {
    if (kbc.next_scripted == kbc.script.size()) return;
    if (!clock_is_manual() && ++kbc.script_polls % REAL_CLOCK_SCRIPT_POLL != 0) return;
    uint64_t now = clock_now();
    while (kbc.next_scripted < kbc.script.size() && kbc.script[kbc.next_scripted].at_pit <= now)
        kbc.queued.push_back(kbc.script[kbc.next_scripted++].scan_code);
}

}  // namespace

void keyboard_reset() {
    kbc = KeyboardController{};
    port_register(DATA_PORT, read_port, write_port);
    port_register(STATUS_PORT, read_port, write_port);
}

void keyboard_send(uint8_t scan_code) { kbc.queued.push_back(scan_code); }

void keyboard_script(const std::vector<ScriptedKey>& keys) {
    kbc.script = keys;
    std::stable_sort(kbc.script.begin(), kbc.script.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_pit < b.at_pit; });
    kbc.next_scripted = 0;
}

void keyboard_service_point() {
    queue_due_scripted_keys();
    if (kbc.output_full || kbc.queued.empty()) return;
    uint64_t now = clock_now();
    if (now < kbc.next_byte_at) return;
    kbc.next_byte_at = now + BYTE_TIME;
    kbc.output_byte = kbc.queued.front();
    kbc.queued.pop_front();
    kbc.output_full = true;
    pic_raise_irq(KEYBOARD_IRQ);
}

bool keyboard_idle() { return kbc.queued.empty() && kbc.next_scripted == kbc.script.size() && !kbc.output_full; }

bool keyboard_next_delivery(uint64_t& at_pit) {
    if (kbc.output_full) return false;
    if (!kbc.queued.empty()) {
        at_pit = kbc.next_byte_at;
    } else if (kbc.next_scripted < kbc.script.size()) {
        uint64_t scripted = kbc.script[kbc.next_scripted].at_pit;
        at_pit = scripted > kbc.next_byte_at ? scripted : kbc.next_byte_at;
    } else {
        return false;
    }
    return true;
}
