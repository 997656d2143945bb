// BIOS time of day: int 1Ah function 00h and biostime over the manual clock.
#include <gtest/gtest.h>

#include "dos.h"
#include "test_machine.h"

namespace {

// Each test sets the manual clock to an exact count of PIT clocks, moves it by a known amount and
// reads the tick count back through int 1Ah or biostime. The count is a whole-number division of
// the clock, so the tests stop one clock short of a tick or exactly on it. The midnight flag is
// state shared between reads: reading the time clears it.
struct TickRead {
    uint32_t ticks;
    uint8_t midnight_flag;
};

TickRead read_ticks() {
    REGS registers{};
    registers.h.ah = 0x00;
    int86(0x1A, &registers, &registers);
    return {(uint32_t(registers.x.cx) << 16) | registers.x.dx, registers.h.al};
}

TEST(BiosTime, CountsTicksOfTheMachineClock) {
    reset_test_machine(1000 * uint64_t(PIT_CLOCKS_PER_TICK) + 5);
    EXPECT_EQ(biostime(0, 0), 1000);
    // The clock now stands at 1182 ticks less one PIT clock (5 - 6 = -1), so the count still reads
    // 1181 until one more clock passes.
    clock_advance(182 * uint64_t(PIT_CLOCKS_PER_TICK) - 6);
    EXPECT_EQ(biostime(0, 0), 1181);
    clock_advance(1);
    EXPECT_EQ(biostime(0, 0), 1182);
    EXPECT_EQ(peek(0x40, 0x6C), 1182);  // the BIOS data area's copy
}

TEST(BiosTime, HighWordInCx) {
    reset_test_machine(0x12345 * uint64_t(PIT_CLOCKS_PER_TICK));
    TickRead read = read_ticks();
    EXPECT_EQ(read.ticks, 0x12345u);
    EXPECT_EQ(biostime(0, 0), 0x12345);
}

TEST(BiosTime, MidnightWrapsAndSetsTheFlagOnce) {
    reset_test_machine((TICKS_PER_DAY - 2) * uint64_t(PIT_CLOCKS_PER_TICK));
    TickRead before = read_ticks();
    EXPECT_EQ(before.ticks, TICKS_PER_DAY - 2);
    EXPECT_EQ(before.midnight_flag, 0);
    clock_advance(3 * uint64_t(PIT_CLOCKS_PER_TICK));
    TickRead after = read_ticks();
    EXPECT_EQ(after.ticks, 1u);
    EXPECT_EQ(after.midnight_flag, 1);
    EXPECT_EQ(read_ticks().midnight_flag, 0);
}

TEST(BiosTime, SetTicksMovesTheCount) {
    reset_test_machine(5000 * uint64_t(PIT_CLOCKS_PER_TICK));
    biostime(1, 500);
    EXPECT_EQ(biostime(0, 0), 500);
    clock_advance(PIT_CLOCKS_PER_TICK);
    EXPECT_EQ(biostime(0, 0), 501);
    EXPECT_EQ(read_ticks().midnight_flag, 0);
}

}  // namespace
