#include "ports.h"

namespace {

struct PortDevice {
    PortReader reader = nullptr;
    PortWriter writer = nullptr;
};

PortDevice devices[0x10000];
bool log_on = false;
std::vector<PortTransfer> transfers;

}  // namespace

void port_register(uint16_t port, PortReader reader, PortWriter writer) { devices[port] = {reader, writer}; }

void ports_reset() {
    for (auto& device : devices) device = {};
    log_on = false;
    transfers.clear();
}

uint8_t port_in8(uint16_t port) {
    const PortDevice& device = devices[port];
    uint8_t value = device.reader ? device.reader(port) : 0xFF;
    if (log_on) transfers.push_back({port, value, false});
    return value;
}

void port_out8(uint16_t port, uint8_t value) {
    if (log_on) transfers.push_back({port, value, true});
    const PortDevice& device = devices[port];
    if (device.writer) device.writer(port, value);
}

uint16_t port_in16(uint16_t port) {
    uint8_t low = port_in8(port);
    return uint16_t(low | (port_in8(uint16_t(port + 1)) << 8));
}

void port_out16(uint16_t port, uint16_t value) {
    port_out8(port, uint8_t(value));
    port_out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void ports_start_log() {
    transfers.clear();
    log_on = true;
}

void ports_stop_log() { log_on = false; }

const std::vector<PortTransfer>& ports_log() { return transfers; }
