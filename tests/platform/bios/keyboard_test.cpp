// The keyboard controller, the BIOS keyboard handler and buffer, int 16h and kbhit.
#include <gtest/gtest.h>

#include <vector>

#include "cpu.h"
#include "dos.h"
#include "far_heap.h"
#include "ports.h"
#include "run_control.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> read_buffer() {
    std::vector<uint16_t> keys;
    while (bios_key_waiting()) keys.push_back(bios_read_key());
    return keys;
}

struct KeyCase {
    const char* what;
    std::vector<uint8_t> codes;
    std::vector<uint16_t> keys;
};

TEST(BiosKeyboard, TranslatesMakeCodes) {
    const KeyCase cases[] = {
        {"a, press and release",      {0x1E, 0x9E},                         {0x1E61}},
        {"Shift+a",                   {0x2A, 0x1E, 0x9E, 0xAA, 0x1E},       {0x1E41, 0x1E61}},
        {"Caps Lock a",               {0x3A, 0xBA, 0x1E},                   {0x1E41}},
        {"Caps Lock Shift+a",         {0x3A, 0xBA, 0x2A, 0x1E},             {0x1E61}},
        {"Caps Lock held repeats",    {0x3A, 0x3A, 0x3A, 0xBA, 0x1E},       {0x1E41}},
        {"Caps Lock leaves digits",   {0x3A, 0xBA, 0x02},                   {0x0231}},
        {"Ctrl+a",                    {0x1D, 0x1E, 0x9D, 0x1E},             {0x1E01, 0x1E61}},
        {"Alt+a",                     {0x38, 0x1E, 0xB8},                   {0x1E00}},
        {"Escape, Enter, Space",      {0x01, 0x1C, 0x39},                   {0x011B, 0x1C0D, 0x3920}},
        {"F1, Shift+F1",              {0x3B, 0x2A, 0x3B},                   {0x3B00, 0x5400}},
        {"typematic repeats",         {0x1E, 0x1E, 0x1E, 0x9E},             {0x1E61, 0x1E61, 0x1E61}},
        {"breaks alone give nothing", {0x9E, 0xC8, 0x81},                   {}},
        {"keypad cursor keys",        {0x48, 0x50, 0x4B, 0x4D},             {0x4800, 0x5000, 0x4B00, 0x4D00}},
        {"keypad Home End PgUp PgDn", {0x47, 0x4F, 0x49, 0x51},             {0x4700, 0x4F00, 0x4900, 0x5100}},
        {"Num Lock keypad digits",    {0x45, 0xC5, 0x48, 0x4B},             {0x4838, 0x4B34}},
        {"grey Up, Num Lock or not",  {0xE0, 0x48, 0xE0, 0xC8, 0x45, 0xC5, 0xE0, 0x48}, {0x4800, 0x4800}},
        {"grey keys behind fake shift", {0xE0, 0x2A, 0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0xAA, 0x1E}, {0x4D00, 0x1E61}},
        {"grey keypad Enter and /",   {0xE0, 0x1C, 0xE0, 0x35},             {0x1C0D, 0x352F}},
        {"Pause gives nothing",       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x48}, {0x4800}},
        {"controller replies ignored", {0xFA, 0xFE, 0x1E},                  {0x1E61}},
    };
    for (const KeyCase& c : cases) {
        reset_test_machine();
        send_keys(c.codes);
        EXPECT_EQ(read_buffer(), c.keys) << c.what;
    }
}

TEST(BiosKeyboard, BufferHoldsFifteenKeys) {
    reset_test_machine();
    send_keys(std::vector<uint8_t>(20, 0x1E));
    EXPECT_EQ(read_buffer().size(), 15u);
    send_keys({0x30});
    EXPECT_EQ(read_buffer(), std::vector<uint16_t>{0x3062});  // the ring goes on after wrapping
}

TEST(BiosKeyboard, CtrlCAndCtrlBreakNoteABreakInsteadOfAKey) {
    for (const std::vector<uint8_t>& codes : {std::vector<uint8_t>{0x1D, 0x2E}, std::vector<uint8_t>{0x1D, 0xE0, 0x46}}) {
        reset_test_machine();
        send_keys(codes);
        EXPECT_TRUE(dos_break_pending());
        EXPECT_FALSE(bios_key_waiting());
    }
}

// ---- kbhit and the BIOS buffer, with a scripted keyboard.

TEST(Kbhit, SeesAScriptedKeyAndLeavesItWaiting) {
    reset_test_machine();
    keyboard_script({{1000, 0x1E}, {1000, 0x9E}, {5000, 0x30}});
    EXPECT_EQ(kbhit(), 0);
    clock_advance(1000);
    EXPECT_NE(kbhit(), 0);
    EXPECT_NE(kbhit(), 0);
    REGS registers{};
    registers.h.ah = 0x00;
    int86(0x16, &registers, &registers);
    EXPECT_EQ(registers.x.ax, 0x1E61);
    EXPECT_EQ(kbhit(), 0);
}

TEST(Int16, CheckKeyReportsInZeroFlagWithoutReading) {
    reset_test_machine();
    REGS registers{};
    registers.h.ah = 0x01;
    int86(0x16, &registers, &registers);
    EXPECT_NE(registers.x.flags & FLAG_ZF, 0);
    send_keys({0x1E});
    registers.h.ah = 0x01;
    int86(0x16, &registers, &registers);
    EXPECT_EQ(registers.x.flags & FLAG_ZF, 0);
    EXPECT_EQ(registers.x.ax, 0x1E61);
    EXPECT_TRUE(bios_key_waiting());
}

TEST(Int16, ReadWaitsForTheNextScriptedKey) {
    reset_test_machine(100);
    keyboard_script({{90000, 0x2C}});
    REGS registers{};
    registers.h.ah = 0x00;
    int86(0x16, &registers, &registers);
    EXPECT_EQ(registers.x.ax, 0x2C7A);
    EXPECT_GE(clock_now(), 90000u);
    registers.h.ah = 0x00;
    int86(0x16, &registers, &registers);  // no key can come any more: no hang
    EXPECT_EQ(registers.x.ax, 0);
}

// ---- int 16h read from guest code: the wait is guest time, charged to the
// far call's budget. A key that comes in time is read; without one the wait
// ends with the budget, whether the INT or a jump to the service reached it.

std::string stop_message;
void record_stop(int, const char* message) { stop_message = message; }

struct GuestReadCase {
    const char* what;
    std::vector<uint8_t> code;
    bool key_comes;
};

TEST(Int16, GuestCodeWaitsWithinItsBudget) {
    const std::vector<uint8_t> by_int = {0xB4, 0x00, 0xCD, 0x16, 0xCB};  // mov ah,0 / int 16h / retf
    // xor ax,ax / mov ds,ax / mov ah,0 / jmp far [0:58h]: the service's IRET returns to the caller
    const std::vector<uint8_t> by_jump = {0x31, 0xC0, 0x8E, 0xD8, 0xB4, 0x00, 0xFF, 0x2E, 0x58, 0x00};
    const GuestReadCase cases[] = {
        {"INT, a key in time", by_int, true},
        {"INT, no key", by_int, false},
        {"jump to the service, a key in time", by_jump, true},
        {"jump to the service, no key", by_jump, false},
    };
    constexpr uint64_t BUDGET_PIT = PIT_HZ / 10;  // the budget below: a tenth of a second
    for (const GuestReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_test_machine();
        machine_set_stop_hook(record_stop);
        stop_message.clear();
        cpu_set_call_budget(GUEST_TIME_PER_SECOND / 10);
        if (c.key_comes) keyboard_script({{BUDGET_PIT / 2, 0x2C}});
        far_ptr image = farmalloc(c.code.size());
        copy_to_guest(linear_address(image), c.code.data(), c.code.size());
        CpuState regs;
        call_far(image, regs);
        cpu_set_call_budget(0);
        machine_set_stop_hook(nullptr);
        if (c.key_comes) {
            EXPECT_EQ(stop_message, "");
            EXPECT_EQ(reg16(regs, EAX), 0x2C7A);
            EXPECT_LT(clock_now(), BUDGET_PIT);
        } else {
            EXPECT_EQ(stop_message, "image did not return\n");
            EXPECT_GE(clock_now(), BUDGET_PIT * 9 / 10);  // waited about the budget out, not more
            EXPECT_LE(clock_now(), BUDGET_PIT * 11 / 10);
        }
    }
}

// ---- A program's own vector-9 handler: every byte reaches it, none the buffer.

std::vector<uint8_t> handler_bytes;

void program_keyboard_handler(CpuState&) {
    handler_bytes.push_back(uint8_t(inp(0x60)));
    outp(0x20, 0x20);
}

TEST(OwnKeyboardHandler, TakesEveryByteAndBlocksTheBuffer) {
    reset_test_machine();
    handler_bytes.clear();
    far_ptr saved = getvect(9);
    setvect(9, native_handler_address(program_keyboard_handler));
    const std::vector<uint8_t> codes = {0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x1D, 0x2E, 0x01};
    send_keys(codes);
    EXPECT_EQ(handler_bytes, codes);
    EXPECT_FALSE(bios_key_waiting());
    EXPECT_FALSE(dos_break_pending());  // Ctrl+C went to the program, not to DOS
    setvect(9, saved);
    send_keys({0x30});
    EXPECT_EQ(read_buffer(), std::vector<uint16_t>{0x3062});
    EXPECT_EQ(handler_bytes.size(), codes.size());
}

// ---- The controller, polled with interrupts off.

TEST(KeyboardController, StatusPortShowsAWaitingByte) {
    reset_test_machine();
    disable();
    keyboard_send(0x1E);
    keyboard_send(0x9E);
    service_point();
    EXPECT_EQ(port_in8(0x64) & 1, 1);
    EXPECT_EQ(port_in8(0x60), 0x1E);
    EXPECT_EQ(port_in8(0x64) & 1, 0);
    EXPECT_EQ(port_in8(0x60), 0x1E);  // the data port keeps its last byte
    service_point();
    EXPECT_EQ(port_in8(0x64) & 1, 0) << "the keyboard's next byte takes a millisecond";
    clock_advance(PIT_HZ / 1000);
    service_point();
    EXPECT_EQ(port_in8(0x60), 0x9E);
    enable();
    EXPECT_FALSE(bios_key_waiting());  // bytes read by polling raise no late interrupt
}

}  // namespace
