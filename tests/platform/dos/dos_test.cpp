// DOS services and the C run-time surface: vectors, rand, the exit list and
// break handling.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "dos.h"
#include "run_control.h"
#include "test_machine.h"

namespace {

TEST(Vectors, SaveSetRestoreGivesBackTheTableExactly) {
    reset_test_machine();
    // The whole vector table: 256 vectors of four bytes from address 0.
    uint8_t before[1024], after[1024];
    copy_from_guest(before, 0, sizeof before);
    far_ptr saved = getvect(9);
    setvect(9, MK_FP(0x1234, 0x5678));
    EXPECT_EQ(getvect(9), MK_FP(0x1234, 0x5678));
    // A vector is stored offset first, then segment, so vector 9 has its offset at 36 and its
    // segment at 38.
    EXPECT_EQ(peek(0, 9 * 4), 0x5678);
    EXPECT_EQ(peek(0, 9 * 4 + 2), 0x1234);
    setvect(9, saved);
    copy_from_guest(after, 0, sizeof after);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST(Vectors, Int21FunctionsGetAndSet) {
    reset_test_machine();
    REGS registers{};
    SREGS segments{};
    // Function 25h points vector AL at DS:DX; function 35h answers with the vector in ES:BX.
    registers.h.ah = 0x25;
    registers.h.al = 0x0D;
    registers.x.dx = 0x0042;
    segments.ds = 0x2000;
    int86x(0x21, &registers, &registers, &segments);
    EXPECT_EQ(getvect(0x0D), MK_FP(0x2000, 0x0042));

    // Cleared so that ES and BX cannot still hold values from the first call.
    registers = {};
    segments = {};
    registers.h.ah = 0x35;
    registers.h.al = 0x09;
    int86x(0x21, &registers, &registers, &segments);
    EXPECT_EQ(MK_FP(segments.es, registers.x.bx), getvect(9));
}

// The state 22695478 shifted right by 16 gives 346. The next, 2156045615, gives 32898, and
// dropping bit 31 of the state leaves 130. A reset and a seed of 1 both have to restart this
// sequence.
TEST(Rand, FirstValuesFromStateOne) {
    // States 22695478, 2156045615, 2867233980, ...: bits 16-30 of each.
    const int expected[] = {346, 130, 10982, 1090, 11656, 7117};
    reset_test_machine();
    for (int value : expected) EXPECT_EQ(dos_rand(), value);
    reset_test_machine();
    EXPECT_EQ(dos_rand(), 346);
    dos_srand(1);
    EXPECT_EQ(dos_rand(), 346);
}

// ---- Program life.

std::string ran;
void first() { ran += "1"; }
void second() { ran += "2"; }
void third() { ran += "3"; }

// Returns normally, so the list must run after main is done and must not disturb the 7.
int main_registering_three(int, char**) {
    program_atexit(first);
    program_atexit(second);
    program_atexit(third);
    return 7;
}

TEST(ProgramLife, ExitListRunsLastFirstAfterMain) {
    ran.clear();
    EXPECT_EQ(run_program(main_registering_three, 0, nullptr), 7);
    EXPECT_EQ(ran, "321");
    EXPECT_EQ(run_program(main_registering_three, 0, nullptr), 7);
    EXPECT_EQ(ran, "321321");  // each run starts with an empty list
}

// These write to stderr because a death test runs in a child process, whose changes to a string
// would not reach the test.
void say_first() { std::fputs("first\n", stderr); }
void say_second() { std::fputs("second\n", stderr); }

int main_exiting(int, char**) {
    program_atexit(say_first);
    program_atexit(say_second);
    // Does not return, so the function needs no return value; the exit list runs from inside this
    // call.
    exit_program(3);
}

TEST(ProgramLifeDeathTest, ExitProgramRunsTheExitList) {
    // The pattern is anchored at both ends, so extra output or a second run of the list would fail
    // it.
    EXPECT_EXIT(run_program(main_exiting, 0, nullptr), ::testing::ExitedWithCode(3), "^second\nfirst\n$");
}

// ---- Break: acted on by the console status function only.

int main_with_break_noted(int, char**) {
    // The reset clears a pending break, so it has to come before the break is noted.
    reset_test_machine();
    program_atexit(say_first);
    dos_note_break();
    kbhit();
    std::fputs("not reached\n", stderr);
    return 0;
}

int main_interrupted_by_sigint(int, char**) {
    reset_test_machine();
    program_atexit(say_first);
    // The host's signal must only be noted here. The expected exit with status 1, not death by
    // signal, shows that the program ends later, in kbhit.
    std::raise(SIGINT);
    kbhit();
    std::fputs("not reached\n", stderr);
    return 0;
}

TEST(BreakDeathTest, ConsoleStatusEndsTheProgramThroughTheExitList) {
    EXPECT_EXIT(run_program(main_with_break_noted, 0, nullptr), ::testing::ExitedWithCode(1), "^first\n$");
    EXPECT_EXIT(run_program(main_interrupted_by_sigint, 0, nullptr), ::testing::ExitedWithCode(1), "^first\n$");
}

int breaks_seen;
void count_break(CpuState&) { ++breaks_seen; }

TEST(Break, AProgramsOwnBreakHandlerMayReturn) {
    reset_test_machine();
    breaks_seen = 0;
    // Takes the place of the default handler, which would end the program.
    setvect(0x23, native_handler_address(count_break));
    // Scan codes for A, then Ctrl and C held together.
    send_keys({0x1E, 0x1D, 0x2E});
    EXPECT_NE(kbhit(), 0);  // the key typed before Ctrl+C still waits
    EXPECT_EQ(breaks_seen, 1);
    kbhit();
    EXPECT_EQ(breaks_seen, 1);  // a break is acted on once
}

TEST(Break, WaitsForTheConsoleStatusFunction) {
    reset_test_machine();
    dos_note_break();
    // Neither a service point nor a clock call may act on the break; both leave it pending.
    service_point();
    EXPECT_EQ(biostime(0, 0), 0);
    EXPECT_TRUE(dos_break_pending());
    // A break left over from one program must not end the next one.
    reset_test_machine();
    EXPECT_FALSE(dos_break_pending());
}

}  // namespace
