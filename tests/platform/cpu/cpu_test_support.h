// Small fixtures for the processor tests: a fresh headless machine, code
// placed at a fixed address, and single runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cpu.h"
#include "machine.h"
#include "memory.h"
#include "test_machine.h"

namespace cpu_test {

constexpr uint16_t CODE_SEGMENT = 0x1000;
constexpr uint16_t DATA_SEGMENT = 0x3000;
constexpr uint16_t STACK_SEGMENT = 0x2000;
constexpr uint16_t STACK_TOP = 0x0100;

// "66 C7 45 10" -> bytes
inline std::vector<uint8_t> hex_bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            bytes.push_back(uint8_t(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

inline void fresh_machine() { reset_test_machine(); }

inline void load(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes) {
    copy_to_guest(linear_address(segment, offset), bytes.data(), bytes.size());
}

// Registers for code at CODE_SEGMENT:0 with data and stack segments set.
inline CpuState state_at_code() {
    CpuState cpu;
    cpu.sregs[CS] = CODE_SEGMENT;
    cpu.sregs[DS] = cpu.sregs[ES] = DATA_SEGMENT;
    cpu.sregs[SS] = STACK_SEGMENT;
    cpu.regs[ESP] = STACK_TOP;
    return cpu;
}

// Points vector at a HLT of its own at 0050:vector*2, so that a test can
// see which exception was taken.
inline far_ptr halt_handler(uint8_t vector) {
    far_ptr handler = MK_FP(0x0050, uint16_t(vector * 2));
    pokeb(handler, 0xF4);
    poke(0, uint16_t(vector * 4), handler.offset);
    poke(0, uint16_t(vector * 4 + 2), handler.segment);
    return handler;
}

}  // namespace cpu_test
