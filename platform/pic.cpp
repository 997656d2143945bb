/*
 * Three bytes hold one bit per IRQ line, bit 0 having the highest priority. A raised line waits in
 * request, pic_acknowledge moves it to in_service, and an end-of-interrupt write to the command
 * port releases it. Whatever changes these bytes also refreshes pic_interrupt_requested, so the
 * flag agrees with pending_line.
 */
#include "pic.h"

#include "ports.h"

bool pic_interrupt_requested = false;

namespace {

constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint16_t PIC_DATA_PORT = 0x21;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr int VECTOR_BASE = 0x08;

uint8_t request = 0;      // IRR
uint8_t in_service = 0;   // ISR
uint8_t mask = 0;         // IMR

int pending_line() {
    uint8_t ready = uint8_t(request & ~mask);
    for (int line = 0; line < 8; ++line) {
        if (in_service & (1 << line)) return -1;  // a higher-priority interrupt is in service
        if (ready & (1 << line)) return line;
    }
    return -1;
}

void update_request_flag() { pic_interrupt_requested = pending_line() >= 0; }

uint8_t read_port(uint16_t port) {
    if (port == PIC_DATA_PORT) return mask;
    return request;  // OCW3 register selection is not modelled: reads give IRR
}

void write_port(uint16_t port, uint8_t value) {
    if (port == PIC_DATA_PORT) {
        mask = value;
    } else if (value == NON_SPECIFIC_EOI) {
        // Ends only the highest-priority line in service: 0x0A becomes 0x08, so an interrupted
        // handler's line stays in service.
        for (int line = 0; line < 8; ++line) {
            if (in_service & (1 << line)) {
                in_service = uint8_t(in_service & ~(1 << line));
                break;
            }
        }
    }
    // A new mask or a released line may let a waiting request through.
    update_request_flag();
}

}  // namespace

void pic_reset() {
    request = in_service = mask = 0;
    pic_interrupt_requested = false;
    port_register(PIC_COMMAND_PORT, read_port, write_port);
    port_register(PIC_DATA_PORT, read_port, write_port);
}

void pic_raise_irq(int line) {
    request = uint8_t(request | (1 << (line & 7)));
    update_request_flag();
}

void pic_lower_irq(int line) {
    request = uint8_t(request & ~(1 << (line & 7)));
    update_request_flag();
}

int pic_pending_vector() {
    int line = pending_line();
    return line < 0 ? -1 : VECTOR_BASE + line;
}

int pic_acknowledge() {
    int line = pending_line();
    if (line < 0) return -1;
    request = uint8_t(request & ~(1 << line));
    in_service = uint8_t(in_service | (1 << line));
    update_request_flag();
    return VECTOR_BASE + line;
}
