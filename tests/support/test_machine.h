// The test machine: manual clock, no window, scripted keyboard.
#pragma once
#include <cstdint>
#include <vector>

#include "clock.h"
#include "keyboard_controller.h"
#include "bios.h"
#include "machine.h"
#include "run_control.h"

inline void reset_test_machine(uint64_t start_pit = 0, uint32_t pit_per_service_point = 0) {
    MachineOptions options;
    options.manual_clock = true;
    options.start_pit = start_pit;
    options.pit_per_service_point = pit_per_service_point;
    options.headless = true;
    machine_reset(options);
}

// Runs service points until the keyboard has delivered every queued byte,
// moving the clock on to each byte's time as the keyboard paces them.
inline void drain_keyboard(int limit = 1000) {
    for (int i = 0; i < limit && !keyboard_idle(); ++i) {
        uint64_t at = 0;
        if (keyboard_next_delivery(at) && at > clock_now()) clock_advance(at - clock_now());
        service_point();
    }
}

inline void send_keys(const std::vector<uint8_t>& codes) {
    for (uint8_t code : codes) keyboard_send(code);
    drain_keyboard();
}
