/*
 * Routes each byte access to the reader or writer registered for its port and can record the
 * transfers in a log. Word accesses become two byte accesses, low byte first, and the inp and outp
 * family runs a service point before taking the same path. A reset empties the table, so devices
 * must register after it.
 */
#include "ports.h"

#include "port_io.h"
#include "run_control.h"

namespace {

struct PortDevice {
    PortReader reader = nullptr;
    PortWriter writer = nullptr;
};

// The device table: one entry per port, cleared entry by entry at reset.
PortDevice devices[0x10000];

struct PortLog {
    bool on = false;
    std::vector<PortTransfer> transfers;
};
PortLog port_log;

}  // namespace

void port_register(uint16_t port, PortReader reader, PortWriter writer) { devices[port] = {reader, writer}; }

void ports_reset() {
    for (auto& device : devices) device = {};
    port_log = PortLog{};
}

uint8_t port_in8(uint16_t port) {
    const PortDevice& device = devices[port];
    // A port without a reader gives FFh.
    uint8_t value = device.reader ? device.reader(port) : 0xFF;
    if (port_log.on) port_log.transfers.push_back({port, value, false});
    return value;
}

void port_out8(uint16_t port, uint8_t value) {
    // Logged before the writer runs, so any transfers the writer makes itself follow this one.
    // Writes to a port without a writer are logged too.
    if (port_log.on) port_log.transfers.push_back({port, value, true});
    const PortDevice& device = devices[port];
    if (device.writer) device.writer(port, value);
}

uint16_t port_in16(uint16_t port) {
    uint8_t low = port_in8(port);
    // The port number wraps, so the high byte of a read at FFFFh comes from port 0.
    return uint16_t(low | (port_in8(uint16_t(port + 1)) << 8));
}

void port_out16(uint16_t port, uint16_t value) {
    port_out8(port, uint8_t(value));
    port_out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void ports_start_log() {
    port_log.transfers.clear();
    port_log.on = true;
}

void ports_stop_log() { port_log.on = false; }

const std::vector<PortTransfer>& ports_log() { return port_log.transfers; }

int inp(unsigned port) {
    service_point();
    return port_in8(uint16_t(port));
}

unsigned inpw(unsigned port) {
    service_point();
    return port_in16(uint16_t(port));
}

int outp(unsigned port, int value) {
    service_point();
    port_out8(uint16_t(port), uint8_t(value));
    return value & 0xFF;
}

unsigned outpw(unsigned port, unsigned value) {
    service_point();
    port_out16(uint16_t(port), uint16_t(value));
    return value & 0xFFFF;
}
