#include "pic.h"

#include "ports.h"

bool pic_interrupt_requested = false;

namespace {

constexpr uint16_t PIC_DATA_PORT = 0x21;
constexpr int DEFAULT_VECTOR_BASE = 0x08;

// Command port bytes: ICW1 has bit 4 set; otherwise bit 3 tells OCW3 from OCW2.
constexpr uint8_t ICW1 = 0x10, ICW1_NEEDS_ICW4 = 0x01, ICW1_SINGLE = 0x02;
constexpr uint8_t OCW3 = 0x08, OCW3_READ_REGISTER = 0x02, OCW3_READ_ISR = 0x01;
constexpr uint8_t OCW2_COMMAND = 0xE0, SPECIFIC_EOI = 0x60;

struct Pic {
    uint8_t request = 0;      // IRR
    uint8_t in_service = 0;   // ISR
    uint8_t mask = 0;         // IMR
    int vector_base = DEFAULT_VECTOR_BASE;
    bool read_isr = false;    // OCW3: command port reads give ISR instead of IRR
    int init_words_left = 0;  // ICW2 to ICW4 still expected on the data port
    bool expect_icw3 = false, expect_icw4 = false;
};
Pic pic;

int pending_line() {
    uint8_t ready = uint8_t(pic.request & ~pic.mask);
    for (int line = 0; line < 8; ++line) {
        if (pic.in_service & (1 << line)) return -1;  // a higher-priority interrupt is in service
        if (ready & (1 << line)) return line;
    }
    return -1;
}

void update_request_flag() { pic_interrupt_requested = pending_line() >= 0; }

uint8_t read_port(uint16_t port) {
    if (port == PIC_DATA_PORT) return pic.mask;
    return pic.read_isr ? pic.in_service : pic.request;
}

void end_of_interrupt(uint8_t command) {
    if (command == NON_SPECIFIC_EOI) {
        for (int line = 0; line < 8; ++line) {
            if (pic.in_service & (1 << line)) {
                pic.in_service = uint8_t(pic.in_service & ~(1 << line));
                break;
            }
        }
    } else if ((command & OCW2_COMMAND) == SPECIFIC_EOI) {
        pic.in_service = uint8_t(pic.in_service & ~(1 << (command & 7)));
    }
}

void write_command(uint8_t value) {
    if (value & ICW1) {
        // Requests survive initialisation, so a line raised before it can still interrupt
        // afterwards.
        pic.in_service = pic.mask = 0;
        pic.read_isr = false;
        pic.expect_icw3 = !(value & ICW1_SINGLE);
        pic.expect_icw4 = (value & ICW1_NEEDS_ICW4) != 0;
        // 11h expects three words, 13h only two, because bit 1 drops ICW3.
        pic.init_words_left = 1 + pic.expect_icw3 + pic.expect_icw4;
    } else if (value & OCW3) {
        if (value & OCW3_READ_REGISTER) pic.read_isr = (value & OCW3_READ_ISR) != 0;
    } else {
        end_of_interrupt(value);
    }
}

void write_data(uint8_t value) {
    if (pic.init_words_left == 0) {
        pic.mask = value;
        return;
    }
    int total = 1 + pic.expect_icw3 + pic.expect_icw4;
    // The count still equals the total only for the first word. Its low three bits are cleared to
    // leave room for the line number.
    if (pic.init_words_left == total) pic.vector_base = value & 0xF8;  // ICW2; ICW3 and ICW4 change nothing here
    --pic.init_words_left;
}

void write_port(uint16_t port, uint8_t value) {
    if (port == PIC_DATA_PORT) write_data(value);
    else write_command(value);
    update_request_flag();
}

}  // namespace

void pic_reset() {
    pic = Pic{};
    pic_interrupt_requested = false;
    port_register(PIC_COMMAND_PORT, read_port, write_port);
    port_register(PIC_DATA_PORT, read_port, write_port);
}

void pic_raise_irq(int line) {
    pic.request = uint8_t(pic.request | (1 << (line & 7)));
    update_request_flag();
}

void pic_lower_irq(int line) {
    pic.request = uint8_t(pic.request & ~(1 << (line & 7)));
    update_request_flag();
}

int pic_pending_vector() {
    int line = pending_line();
    return line < 0 ? -1 : pic.vector_base + line;
}

int pic_acknowledge() {
    int line = pending_line();
    if (line < 0) return -1;
    // The request is used up here, so the device must raise the line again for another interrupt.
    pic.request = uint8_t(pic.request & ~(1 << line));
    pic.in_service = uint8_t(pic.in_service | (1 << line));
    update_request_flag();
    return pic.vector_base + line;
}
