// The NASM runtime (zovrt.asm, assembled behind a table of entry slots) in
// the emulated PC, called from native code as a DOS C caller calls it:
// arguments pushed right to left, a far call, the caller popping them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu.h"
#include "far_heap.h"
#include "machine.h"
#include "memory.h"

// Offsets in zovrt_entry_table.asm: far-callable slots, then three words
// giving where the handler and the runtime's two variables lie.
enum RuntimeSlot : uint16_t {
    SLOT_BLIT_32 = 0,
    SLOT_BLIT_16 = 4,
    SLOT_BLIT_NORMALIZED = 8,
    SLOT_INSTALL_WRAP_GUARD = 12,
    SLOT_REMOVE_WRAP_GUARD = 16,
};
constexpr uint16_t HANDLER_OFFSET_WORD = 20;
constexpr uint16_t SAVED_VECTOR_OFFSET_WORD = 22;
constexpr uint16_t CLEANUP_OFFSET_WORD = 24;

// The caller's stack while it calls the runtime.
constexpr uint16_t CALLER_STACK_TOP = 0xFF00;

// The caller's registers before a call: every general register distinct,
// upper halves included, on a stack of its own.
inline CpuState caller_registers() {
    CpuState regs;
    for (int r = 0; r < 8; ++r) regs.regs[r] = 0x01010101u * uint32_t(r + 1);
    regs.sregs[SS] = PLATFORM_STACK_SEGMENT;
    regs.regs[ESP] = CALLER_STACK_TOP;
    regs.sregs[DS] = 0x1234;
    regs.sregs[ES] = 0x4321;
    regs.eflags = 0x0202;
    return regs;
}

// Loads the flat binary into a far-heap block of its own; returns its segment.
inline uint16_t load_runtime() {
    std::ifstream in(ZOVRT_TABLE_BIN, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    far_ptr block = farmalloc(bytes.size());
    copy_to_guest(linear_address(block), bytes.data(), bytes.size());
    return block.segment;
}

inline far_ptr runtime_variable(uint16_t runtime, uint16_t offset_word) { return MK_FP(runtime, peek(runtime, offset_word)); }
inline far_ptr read_far_pointer(far_ptr at) { return MK_FP(peek(at.segment, uint16_t(at.offset + 2)), peek(at)); }

// Arguments as the caller lays them on the stack, lowest address first: a
// far pointer is its offset then its segment, a long its low then high word.
struct CallArguments {
    std::vector<uint16_t> words;
    CallArguments& far_pointer(far_ptr p) {
        words.push_back(p.offset);
        words.push_back(p.segment);
        return *this;
    }
    CallArguments& word(uint16_t v) {
        words.push_back(v);
        return *this;
    }
    CallArguments& dword(uint32_t v) {
        words.push_back(uint16_t(v));
        words.push_back(uint16_t(v >> 16));
        return *this;
    }
};

// Pushes the arguments on regs' SS:SP, far-calls the slot and pops them.
inline void call_runtime(uint16_t runtime, RuntimeSlot slot, const CallArguments& arguments, CpuState& regs) {
    const uint16_t sp = uint16_t(reg16(regs, ESP) - 2 * arguments.words.size());
    for (size_t i = 0; i < arguments.words.size(); ++i)
        poke(regs.sregs[SS], uint16_t(sp + 2 * i), arguments.words[i]);
    set_reg16(regs, ESP, sp);
    call_far(MK_FP(runtime, slot), regs);
    set_reg16(regs, ESP, uint16_t(reg16(regs, ESP) + 2 * arguments.words.size()));
}

// Installed by the tests' fixtures: a machine stop (an unsupported
// instruction, a fault the guard refuses) fails the test instead of ending
// the test process.
inline void fail_on_stop(int status, const char* message) {
    ADD_FAILURE() << "the machine stopped with status " << status << ": " << message;
}
struct RuntimeTest : testing::Test {
    void SetUp() override { machine_set_stop_hook(fail_on_stop); }
    void TearDown() override { machine_set_stop_hook(nullptr); }
};
