// BIOS time of day (int 1Ah): the tick count since midnight, taken from the
// machine clock at 1193182 / 65536 ticks per second, with the midnight flag.
#include <cstdint>

#include "bios.h"
#include "clock.h"
#include "cpu.h"
#include "memory.h"

namespace {


// Ticks counted since midnight of day 0 are the machine clock's plus the
// correction that function 01h (set ticks) makes.
struct BiosTime {
    int64_t tick_correction = 0;
    uint64_t day_last_read = 0;  // the midnight flag is set while a later day has not been read
};
BiosTime bios_clock;

uint64_t ticks_since_day_0() { return uint64_t(int64_t(clock_now() / PIT_CLOCKS_PER_TICK) + bios_clock.tick_correction); }

void int1a_read_ticks(CpuState& cpu) {
    uint64_t total = ticks_since_day_0();
    uint32_t ticks = uint32_t(total % TICKS_PER_DAY);
    uint64_t day = total / TICKS_PER_DAY;
    uint8_t midnight_passed = day != bios_clock.day_last_read ? 1 : 0;
    bios_clock.day_last_read = day;
    set_reg16(cpu, ECX, uint16_t(ticks >> 16));
    set_reg16(cpu, EDX, uint16_t(ticks));
    set_reg8(cpu, AL, midnight_passed);
    set_bda_dword(BDA_TICKS, ticks);
    set_bda_byte(BDA_MIDNIGHT_FLAG, 0);
}

void int1a_set_ticks(CpuState& cpu) {
    uint32_t ticks = (uint32_t(reg16(cpu, ECX)) << 16) | reg16(cpu, EDX);
    if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
    uint64_t target = ticks_since_day_0() / TICKS_PER_DAY * TICKS_PER_DAY + ticks;
    bios_clock.tick_correction += int64_t(target) - int64_t(ticks_since_day_0());
    bios_clock.day_last_read = target / TICKS_PER_DAY;
    set_bda_dword(BDA_TICKS, ticks);
}

void int1a_unsupported(CpuState& cpu) { set_frame_flags(cpu, uint16_t(frame_flags(cpu) | FLAG_CF)); }

void int1a_handler(CpuState& cpu) {
    switch (reg8(cpu, AH)) {
    case 0x00: int1a_read_ticks(cpu); break;
    case 0x01: int1a_set_ticks(cpu); break;
    default: int1a_unsupported(cpu); break;
    }
}

}  // namespace

void bios_time_install() {
    bios_clock = BiosTime{};
    bios_clock.day_last_read = clock_now() / PIT_CLOCKS_PER_TICK / TICKS_PER_DAY;
    set_interrupt_vector(0x1A, native_handler_address(int1a_handler));
}
