// The segment-limit rules of real mode on an 80386: a word or doubleword
// access that runs past offset FFFFh raises exception 13 (12 through SS)
// with IP at the instruction's first byte, prefixes included, and changes
// nothing; an access wholly past the end wraps; bytes never fault.
#include <gtest/gtest.h>

#include <set>

#include "cpu_test_support.h"

using namespace cpu_test;

namespace {

// Checks what memory and stack accesses at the end of a segment do: fault through vector 12 or 13,
// wrap, or go through. Each row sets DI, BP and SP, runs one instruction with the write log on,
// and ends on a HLT either behind the instruction or in a fault handler. A row without a fault is
// judged by the exact set of bytes written; a faulting one by the interrupt frame, the unchanged
// registers and the absence of other writes. A separate test covers pusha, where only the last of
// eight pushes would cross the limit.
constexpr int NO_FAULT = -1;

// Faulting rows stop at the vector and leave the last three fields at their defaults, because
// those are read only for NO_FAULT.
struct FaultCase {
    const char* name;
    const char* bytes;
    uint16_t di, bp, sp;
    int vector;                // NO_FAULT, 12 or 13
    uint32_t written_offset = 0;  // for NO_FAULT: where the store's first byte lands
    uint8_t written_segment = DS; // DS, ES or SS
    int written_bytes = 0;
};

// clang-format off
const FaultCase FAULT_CASES[] = {
    // name                              bytes                           di      bp      sp      vector    offset  seg bytes
    {"word store at FFFE",               "C7 85 00 00 11 22",            0xFFFE, 0,      0x100,  NO_FAULT, 0xFFFE, DS, 2},
    {"word store at FFFF",               "C7 85 00 00 11 22",            0xFFFF, 0,      0x100,  13},
    {"dword store at FFFC",              "66 C7 45 00 11 22 33 44",      0xFFFC, 0,      0x100,  NO_FAULT, 0xFFFC, DS, 4},
    {"dword store at FFFD",              "66 C7 45 00 11 22 33 44",      0xFFFD, 0,      0x100,  13},
    {"dword store at FFFE",              "66 C7 45 00 11 22 33 44",      0xFFFE, 0,      0x100,  13},
    {"dword store at FFFF",              "66 C7 85 00 00 11 22 33 44",   0xFFFF, 0,      0x100,  13},
    {"dword store wholly past the end",  "66 C7 85 F0 FF 11 22 33 44",   0x0020, 0,      0x100,  NO_FAULT, 0x0010, DS, 4},
    {"word store wholly past the end",   "C7 85 FF FF 11 22",            0x0001, 0,      0x100,  NO_FAULT, 0x0000, DS, 2},
    {"byte store at FFFF",               "C6 45 00 77",                  0xFFFF, 0,      0x100,  NO_FAULT, 0xFFFF, DS, 1},
    {"byte store long form at FFFF",     "C6 85 FF FF 77",               0x0000, 0,      0x100,  NO_FAULT, 0xFFFF, DS, 1},
    {"store through SS: is #SS",         "36 C7 85 00 00 11 22",         0xFFFF, 0,      0x100,  12},
    {"[bp+disp16] defaults to SS",       "C7 86 FF FF 11 22",            0,      0,      0x100,  12},
    {"prefixed dword store",             "2E 66 C7 45 00 11 22 33 44",   0xFFFE, 0,      0x100,  13},
    {"word load at FFFF",                "8B 05",                        0xFFFF, 0,      0x100,  13},
    {"dword load at FFFD",               "66 8B 05",                     0xFFFD, 0,      0x100,  13},
    {"direct word store at FFFF",        "A3 FF FF",                     0,      0,      0x100,  13},
    {"stosw at DI=FFFF",                 "AB",                           0xFFFF, 0,      0x100,  13},
    {"stosb at DI=FFFF",                 "AA",                           0xFFFF, 0,      0x100,  NO_FAULT, 0xFFFF, ES, 1},
    {"push at SP=1",                     "50",                           0,      0,      0x0001, 12},
    {"push eax at SP=2",                 "66 50",                        0,      0,      0x0002, 12},
    {"push at SP=0 wraps",               "50",                           0,      0,      0x0000, NO_FAULT, 0xFFFE, SS, 2},
    {"pop at SP=FFFF",                   "58",                           0,      0,      0xFFFF, 12},
};
// clang-format on

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SegmentLimit : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SegmentLimit, FaultsAsThe80386Does) {
    const FaultCase& c = GetParam();
    fresh_machine();
    // Both vectors get a handler, so a fault through either one ends on a HLT, and the checks of
    // CS and EIP then tell whether it was the expected one.
    far_ptr handler12 = halt_handler(12), handler13 = halt_handler(13);
    std::vector<uint8_t> code = hex_bytes(c.bytes);
    code.push_back(0xF4);
    load(CODE_SEGMENT, 0, code);
    CpuState cpu = state_at_code();
    // The value that the direct store, the string stores and the pushes write. It is also the
    // destination of the loads and the pop, so a faulting load that had already changed EAX shows
    // in the register comparison.
    cpu.regs[EAX] = 0xA1B2C3D4;
    set_reg16(cpu, EDI, c.di);
    set_reg16(cpu, EBP, c.bp);
    set_reg16(cpu, ESP, c.sp);
    const CpuState before = cpu;
    // Logging starts after the code and the handlers are in place, so the log holds only what the
    // run wrote.
    memory_start_write_log();
    RunOutcome outcome = cpu_run(cpu, 2);
    memory_stop_write_log();
    ASSERT_EQ(outcome.result, RunResult::halted);

    if (c.vector == NO_FAULT) {
        EXPECT_EQ(cpu.eip, code.size());
        // The offset wraps at 16 bits. With DI=0020h and displacement FFF0h the sum is 10010h, so
        // the store must touch exactly 0010h to 0013h; a push at SP=0 must touch FFFEh and FFFFh
        // in SS.
        std::set<uint32_t> expected;
        for (int i = 0; i < c.written_bytes; ++i)
            expected.insert(linear_address(cpu.sregs[c.written_segment], uint16_t(c.written_offset + i)));
        std::set<uint32_t> written;
        for (const WriteRecord& w : memory_write_log()) written.insert(w.address);
        EXPECT_EQ(written, expected);
        return;
    }
    far_ptr handler = c.vector == 12 ? handler12 : handler13;
    EXPECT_EQ(cpu.sregs[CS], handler.segment);
    // The handler's HLT is one byte long and EIP stands after it.
    EXPECT_EQ(cpu.eip, handler.offset + 1u);
    // FLAGS, CS and IP take 6 bytes below the original SP, so a faulting push must not have moved
    // SP itself. The cast wraps the result: from SP=1 it is FFFBh.
    EXPECT_EQ(reg16(cpu, ESP), uint16_t(c.sp - 6));
    EXPECT_EQ(peek(cpu.sregs[SS], reg16(cpu, ESP)), 0) << "the frame's IP is the first prefix byte";
    EXPECT_EQ(peek(cpu.sregs[SS], uint16_t(reg16(cpu, ESP) + 2)), CODE_SEGMENT);
    // ESP is skipped because the frame moved it, and it was checked above.
    for (int r = 0; r < 8; ++r) {
        if (r != ESP) {
            EXPECT_EQ(cpu.regs[r], before.regs[r]) << "register " << r;
        }
    }
    // The log has one record per byte, so three words make 6. A store that wrote its first bytes
    // before noticing the limit would make the log longer.
    EXPECT_EQ(memory_write_log().size(), 6u) << "only the interrupt frame is written";
}

INSTANTIATE_TEST_SUITE_P(Rules, SegmentLimit, ::testing::ValuesIn(FAULT_CASES));

TEST(SegmentLimitStack, PushaAtSpFHasNoPartialWrites) {
    fresh_machine();
    halt_handler(12);
    load(CODE_SEGMENT, 0, hex_bytes("60 F4"));
    CpuState cpu = state_at_code();
    // From 000Fh seven words fit, the last at 0001h, and the eighth would start at FFFFh and cross
    // the limit. Pushing one register at a time would leave 14 bytes behind before the fault, so
    // the whole range has to be checked first.
    set_reg16(cpu, ESP, 0x000F);
    memory_start_write_log();
    (void)cpu_run(cpu, 2);
    memory_stop_write_log();
    // Only the interrupt frame, three words below 000Fh.
    EXPECT_EQ(memory_write_log().size(), 6u);
}

}  // namespace
