// A native handler in front of a BIOS service vector (10h video, 1Ah time):
// counts the calls and lets a test act just before or after a service runs.
#pragma once
#include <functional>

#include "cpu.h"
#include "dos.h"

template <int VECTOR>
struct ServiceSnoop {
    static inline NativeHandler bios = nullptr;
    static inline int calls = 0;
    static inline std::function<void(CpuState&)> before;
    static inline std::function<void(CpuState&)> after;

    static void handler(CpuState& cpu) {
        ++calls;
        if (before) before(cpu);
        if (bios) bios(cpu);
        if (after) after(cpu);
    }
    // After machine_reset: the BIOS's own handler is native, so it is called directly.
    static void install() {
        calls = 0;
        before = nullptr;
        after = nullptr;
        bios = native_handler_at(getvect(VECTOR));
        setvect(VECTOR, native_handler_address(handler));
    }
};
using VideoSnoop = ServiceSnoop<0x10>;
using TimeSnoop = ServiceSnoop<0x1A>;

inline uint16_t ax_of(const CpuState& cpu) { return reg16(cpu, EAX); }
