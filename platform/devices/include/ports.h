// The I/O port space: one device table that IN/OUT of guest code and
// inp/outp of native code both reach.
#pragma once
#include <cstdint>
#include <vector>

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// Attaches a device to one port; a port with no device reads FFh and ignores writes.
void port_register(uint16_t port, PortReader reader, PortWriter writer);
void ports_reset();  // detaches every device and clears the log

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
// A word transfer is two byte transfers, low byte at port, high byte at port + 1.
uint16_t port_in16(uint16_t port);
void port_out16(uint16_t port, uint16_t value);

// Record of transfers, for tests: byte transfers in bus order.
struct PortTransfer {
    uint16_t port;
    uint8_t value;
    bool is_write;
};
void ports_start_log();
void ports_stop_log();
const std::vector<PortTransfer>& ports_log();
