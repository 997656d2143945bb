// The services as guest code meets them: faults the program did not catch,
// INT 21h, 16h and 1Ah from guest code, and guest interrupt handlers reached
// from native code and from hardware interrupts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos.h"
#include "pic.h"
#include "run_control.h"
#include "test_machine.h"

namespace {

using Code = std::vector<uint8_t>;

// Guest code in a far-heap block of its own, run from offset 0.
far_ptr load_code(const Code& code) {
    far_ptr block = farmalloc(0x1000);
    copy_to_guest(linear_address(block), code.data(), code.size());
    return block;
}

CpuState run_far(far_ptr entry, uint16_t ax = 0) {
    CpuState regs{};
    set_reg16(regs, EAX, ax);
    regs.eflags = 0x0002 | FLAG_IF;
    call_far(entry, regs);
    return regs;
}

void say_exit_routine_ran() { std::fputs("exit routine ran\n", stderr); }

TEST(GuestFaultDeathTest, SegmentWrapStopsWithTheFaultingAddress) {
    reset_test_machine();
    far_ptr code = load_code({
        0x90,                                      // 0000 nop
        0x2E, 0xC7, 0x06, 0xFF, 0xFF, 0x34, 0x12,  // 0001 mov word [cs:FFFFh], 1234h
        0xCB,                                      //      retf
    });
    char expected[80];
    std::snprintf(expected, sizeof expected, "^segment wrap fault at %04X:0001\nexit routine ran\n$", code.segment);
    EXPECT_EXIT(
        {
            program_atexit(say_exit_routine_ran);
            run_far(code);
        },
        ::testing::ExitedWithCode(1), expected);
}

TEST(GuestInterrupts, Int21GetsAndSetsVectors) {
    reset_test_machine();
    far_ptr code = load_code({
        0xB8, 0x09, 0x35,              // mov ax, 3509h
        0xCD, 0x21,                    // int 21h
        0x2E, 0x89, 0x1E, 0x40, 0x00,  // mov [cs:0040h], bx
        0x2E, 0x8C, 0x06, 0x42, 0x00,  // mov [cs:0042h], es
        0x0E, 0x1F,                    // push cs; pop ds
        0xBA, 0x34, 0x12,              // mov dx, 1234h
        0xB8, 0x0D, 0x25,              // mov ax, 250Dh
        0xCD, 0x21,                    // int 21h
        0xCB,                          // retf
    });
    run_far(code);
    EXPECT_FALSE(machine_stop_requested());
    far_ptr keyboard = getvect(9);
    EXPECT_EQ(peek(code.segment, 0x40), keyboard.offset);
    EXPECT_EQ(peek(code.segment, 0x42), keyboard.segment);
    EXPECT_EQ(getvect(0x0D), MK_FP(code.segment, 0x1234));
}

TEST(GuestInterrupts, Int16WaitsForAScriptedKeyWithInterruptsOn) {
    reset_test_machine(0, 1000);
    keyboard_script({{50000, 0x1E}, {60000, 0x9E}});
    far_ptr code = load_code({
        0xB4, 0x00,  // mov ah, 0
        0xCD, 0x16,  // int 16h
        0xCB,        // retf
    });
    CpuState regs = run_far(code);
    EXPECT_FALSE(machine_stop_requested());
    EXPECT_EQ(reg16(regs, EAX), 0x1E61);
    EXPECT_GE(clock_now(), 50000u);
}

TEST(GuestInterrupts, Int1AReadsTheTicks) {
    reset_test_machine(777 * uint64_t(PIT_CLOCKS_PER_TICK));
    far_ptr code = load_code({
        0xB4, 0x00,  // mov ah, 0
        0xCD, 0x1A,  // int 1Ah
        0xCB,        // retf
    });
    CpuState regs = run_far(code);
    EXPECT_EQ(reg16(regs, ECX), 0);
    EXPECT_EQ(reg16(regs, EDX), 777);
}

// A guest handler: adds 1 to AX, counts its calls at CS:0040h, sets CF in
// the returned FLAGS and sends the end of interrupt.
const Code COUNTING_HANDLER = {
    0x40,                          // inc ax
    0x2E, 0xFF, 0x06, 0x40, 0x00,  // inc word [cs:0040h]
    0x55,                          // push bp
    0x89, 0xE5,                    // mov bp, sp
    0x83, 0x4E, 0x06, 0x01,        // or word [bp+6], 1
    0x5D,                          // pop bp
    0x50,                          // push ax
    0xB0, 0x20,                    // mov al, 20h
    0xE6, 0x20,                    // out 20h, al
    0x58,                          // pop ax
    0xCF,                          // iret
};

TEST(GuestInterrupts, Int86RunsAGuestHandler) {
    reset_test_machine();
    far_ptr handler = load_code(COUNTING_HANDLER);
    setvect(0x60, handler);
    REGS registers{};
    registers.x.ax = 41;
    int86(0x60, &registers, &registers);
    EXPECT_EQ(registers.x.ax, 42);
    EXPECT_EQ(registers.x.cflag, 1);
    EXPECT_EQ(peek(handler.segment, 0x40), 1);
}

TEST(GuestInterrupts, ServicePointDeliversAnIrqToAGuestHandler) {
    reset_test_machine();
    far_ptr handler = load_code(COUNTING_HANDLER);
    setvect(0x0B, handler);
    disable();
    pic_raise_irq(3);
    service_point();
    EXPECT_EQ(peek(handler.segment, 0x40), 0);
    enable();
    EXPECT_EQ(peek(handler.segment, 0x40), 1);
    service_point();
    EXPECT_EQ(peek(handler.segment, 0x40), 1);
    EXPECT_EQ(pic_pending_vector(), -1);
}

std::string stop_message;
void record_stop(int, const char* message) { stop_message = message; }

TEST(GuestInterrupts, AGuestHandlerThatNeverReturnsIsStopped) {
    reset_test_machine();
    setvect(0x60, load_code({0xEB, 0xFE}));  // jmp $
    machine_set_stop_hook(record_stop);
    REGS registers{};
    int86(0x60, &registers, &registers);
    machine_set_stop_hook(nullptr);
    EXPECT_EQ(stop_message, "interrupt handler did not return\n");
}

int stop_status;
void record_stop_status(int status, const char*) { stop_status = status; }

TEST(GuestInterrupts, TerminateUnderAStopHookEndsOnlyTheRun) {
    reset_test_machine();
    far_ptr code = load_code({
        0xB8, 0x03, 0x4C,  // mov ax, 4C03h
        0xCD, 0x21,        // int 21h
        0xCB,              // retf
    });
    machine_set_stop_hook(record_stop_status);
    run_far(code);
    machine_set_stop_hook(nullptr);
    EXPECT_TRUE(machine_stop_requested());
    EXPECT_EQ(stop_status, 3);
}

TEST(GuestFaultDeathTest, TerminateEndsTheProgramWithItsStatus) {
    reset_test_machine();
    far_ptr code = load_code({
        0xB8, 0x05, 0x4C,  // mov ax, 4C05h
        0xCD, 0x21,        // int 21h
        0xCB,              // retf
    });
    EXPECT_EXIT(
        {
            program_atexit(say_exit_routine_ran);
            run_far(code);
        },
        ::testing::ExitedWithCode(5), "^exit routine ran\n$");
}

}  // namespace
