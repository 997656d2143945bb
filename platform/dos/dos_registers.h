// The registers of an int 21h call as DOS's services read and answer them:
// success or failure in the caller's carry flag (in the interrupt frame),
// the error code in AX.
#pragma once
#include <cstdint>

#include "cpu.h"

enum DosError : uint16_t {
    DOS_INVALID_FUNCTION = 0x01,
    DOS_FILE_NOT_FOUND = 0x02,
    DOS_PATH_NOT_FOUND = 0x03,
    DOS_TOO_MANY_OPEN_FILES = 0x04,
    DOS_ACCESS_DENIED = 0x05,
    DOS_INVALID_HANDLE = 0x06,
    DOS_INVALID_ACCESS_CODE = 0x0C,
};

inline uint8_t al(const CpuState& cpu) { return reg8(cpu, AL); }
inline uint8_t ah(const CpuState& cpu) { return reg8(cpu, AH); }
inline void set_al(CpuState& cpu, uint8_t value) { set_reg8(cpu, AL, value); }

inline void set_carry(CpuState& cpu, bool carry) {
    uint16_t flags = frame_flags(cpu);
    set_frame_flags(cpu, uint16_t(carry ? (flags | FLAG_CF) : (flags & ~FLAG_CF)));
}
inline void dos_fail(CpuState& cpu, DosError error) {
    set_reg16(cpu, EAX, error);
    set_carry(cpu, true);
}
// AX = the result, carry clear.
inline void dos_succeed(CpuState& cpu, uint16_t result) {
    set_reg16(cpu, EAX, result);
    set_carry(cpu, false);
}
