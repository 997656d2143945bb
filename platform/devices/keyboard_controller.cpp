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

std::deque<uint8_t> queued;
std::vector<ScriptedKey> script;
size_t next_scripted = 0;
uint8_t output_byte = 0;
bool output_full = false;
uint64_t next_byte_at = 0;  // the clock before which no further byte is delivered

uint8_t read_port(uint16_t port) {
    if (port == STATUS_PORT) return uint8_t(STATUS_IDLE | (output_full ? STATUS_OUTPUT_FULL : 0));
    output_full = false;
    pic_lower_irq(KEYBOARD_IRQ);
    return output_byte;
}

void write_port(uint16_t, uint8_t) {}  // controller and keyboard commands are not modelled

void queue_due_scripted_keys() {
    if (next_scripted == script.size()) return;
    uint64_t now = clock_now();
    while (next_scripted < script.size() && script[next_scripted].at_pit <= now)
        queued.push_back(script[next_scripted++].scan_code);
}

}  // namespace

void keyboard_reset() {
    queued.clear();
    script.clear();
    next_scripted = 0;
    output_byte = 0;
    output_full = false;
    next_byte_at = 0;
    port_register(DATA_PORT, read_port, write_port);
    port_register(STATUS_PORT, read_port, write_port);
}

void keyboard_send(uint8_t scan_code) { queued.push_back(scan_code); }

void keyboard_script(const std::vector<ScriptedKey>& keys) {
    script = keys;
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_pit < b.at_pit; });
    next_scripted = 0;
}

void keyboard_service_point() {
    queue_due_scripted_keys();
    if (output_full || queued.empty()) return;
    uint64_t now = clock_now();
    if (now < next_byte_at) return;
    next_byte_at = now + BYTE_TIME;
    output_byte = queued.front();
    queued.pop_front();
    output_full = true;
    pic_raise_irq(KEYBOARD_IRQ);
}

bool keyboard_idle() { return queued.empty() && next_scripted == script.size() && !output_full; }

bool keyboard_next_delivery(uint64_t& at_pit) {
    if (output_full) return false;
    if (!queued.empty()) {
        at_pit = next_byte_at;
    } else if (next_scripted < script.size()) {
        at_pit = script[next_scripted].at_pit > next_byte_at ? script[next_scripted].at_pit : next_byte_at;
    } else {
        return false;
    }
    return true;
}
