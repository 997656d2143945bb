/*
 * Feeds raw scan code bytes to the INT 9 handler and checks what it leaves in key_state, on the
 * ports, in the interrupt vector and in the caller's registers. The tests start from a reset
 * machine with a zeroed table and install the handler themselves. Bytes queued at the simulated
 * controller become interrupts as service points pass, so a check on the table must come after
 * those points. Teardown restores the vector if a test ends with the handler still in place.
 */
#include "keyboard_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "dos.h"
#include "keyboard_controller.h"
#include "bios.h"
#include "machine.h"
#include "run_control.h"
#include "ports.h"
#include "viewer_fixtures.h"

namespace {

class KeyboardHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_machine(0, VIEWER_PIT_PER_SERVICE_POINT);
        // Neither installing nor removing the handler is relied on to clear the table, so entries
        // from an earlier test must go here.
        for (auto& entry : key_state) entry = 0;
    }
    void TearDown() override {
        // A test may have removed the handler already, and a failed ASSERT may leave it installed;
        // comparing the vector covers both.
        if (getvect(KEYBOARD_VECTOR) == native_handler_address(keyboard_handler)) remove_keyboard_handler();
    }
    // The controller hands over one byte per interrupt; service points let them through.
    static void send(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) keyboard_send(b);
        // Allows 32 points a byte and 32 spare. At 64 PIT clocks a point that is 2048 clocks,
        // about 1.7 ms, for each byte.
        for (size_t i = 0; i < 32 * bytes.size() + 32; ++i) service_point();
    }
};

struct KeyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int, uint16_t>> entries;  // index, expected value
};

// Byte b sets entry b and clears entry b ^ 80h. So 4Dh sets 77 and clears 205, and CDh does the
// reverse. E0h gets no special treatment: it sets 224 and clears 96, then 48h sets 72 as the
// keypad key would.
const KeyCase KEY_CASES[] = {
    {"make sets the key, clears its break entry", {0x4D}, {{77, 1}, {205, 0}}},
    {"typematic repeats keep the key held", {0x4D, 0x4D, 0x4D}, {{77, 1}, {205, 0}}},
    {"break clears the key, sets its break entry", {0x4D, 0xCD}, {{77, 0}, {205, 1}}},
    {"two keys held at once", {0x4D, 0x48}, {{77, 1}, {72, 1}}},
    {"one of two released", {0x4D, 0x48, 0xC8}, {{77, 1}, {72, 0}, {200, 1}}},
    {"grey Up marks the keypad's entry", {0xE0, 0x48}, {{224, 1}, {96, 0}, {72, 1}, {200, 0}}},
    {"byte 80h", {0x00, 0x80}, {{128, 1}, {0, 0}}},
    {"byte 00h", {0x80, 0x00}, {{0, 1}, {128, 0}}},
    {"controller reply FAh counts as a break code", {0x7A, 0xFA}, {{250, 1}, {122, 0}}},
};

TEST_F(KeyboardHandlerTest, MakeAndBreakEntries) {
    install_keyboard_handler();
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        for (auto& entry : key_state) entry = 0;
        send(c.bytes);
        for (auto [index, value] : c.entries) EXPECT_EQ(key_state[index], value) << "entry " << index;
        int ones = 0;
        for (auto entry : key_state) ones += entry;
        // One byte can set one entry at most, so a larger sum means a write to an entry the case
        // does not list.
        EXPECT_LE(ones, int(c.bytes.size()));
    }
}

TEST_F(KeyboardHandlerTest, ReadsThePortThenEndsTheInterrupt) {
    install_keyboard_handler();
    ports_start_log();
    send({0x1E});
    ports_stop_log();
    const auto& log = ports_log();
    // The log size stands for "not found". The ASSERT below then fails both for no read at all and
    // for a read that is the last transfer, and keeps the indexing in range.
    size_t read_at = log.size();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].port == 0x60 && !log[i].is_write) read_at = i;
    ASSERT_LT(read_at + 1, log.size()) << "no read of port 60h followed by an end of interrupt";
    EXPECT_TRUE(log[read_at + 1].is_write);
    EXPECT_EQ(log[read_at + 1].port, 0x20);
    EXPECT_EQ(log[read_at + 1].value, 0x20);
    for (const PortTransfer& t : log) EXPECT_NE(t.port, 0x61) << "the handler pulses no acknowledge line";
    EXPECT_EQ(key_state[0x1E], 1);
}

TEST_F(KeyboardHandlerTest, NothingReachesTheBiosWhileInstalled) {
    far_ptr bios_handler = getvect(KEYBOARD_VECTOR);
    install_keyboard_handler();
    EXPECT_EQ(saved_keyboard_vector, bios_handler);
    EXPECT_EQ(getvect(KEYBOARD_VECTOR), native_handler_address(keyboard_handler));
    // Escape is pressed but not released, which leaves entry 1 set for the check after removal.
    send({0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C, 0x01});  // A, B, Enter, Escape
    EXPECT_FALSE(bios_key_waiting());

    remove_keyboard_handler();
    EXPECT_EQ(getvect(KEYBOARD_VECTOR), bios_handler);
    EXPECT_EQ(key_state[1], 1) << "the table is not cleared";
    send({0x1E, 0x9E});
    EXPECT_TRUE(bios_key_waiting()) << "after removal the BIOS takes the keys again";
    EXPECT_EQ(key_state[0x1E], 0);
}

// Guest code interrupted by the keyboard finds its registers as they were.
TEST_F(KeyboardHandlerTest, KeepsTheInterruptedRegisters) {
    install_keyboard_handler();
    keyboard_send(0x4D);
    far_ptr code = farmalloc(16);
    const uint8_t int9_retf[] = {0xCD, 0x09, 0xCB};  // int 9; retf
    for (int i = 0; i < 3; ++i) pokeb(code.segment, uint16_t(code.offset + i), int9_retf[i]);
    CpuState regs;
    // The upper and lower halves differ in each nonzero value, so a handler that saved only 16
    // bits or swapped two registers would show. ESP is not compared.
    const uint32_t values[8] = {0x11112222, 0x33334444, 0x55556666, 0x77778888, 0, 0x9999AAAA, 0xBBBBCCCC, 0xDDDDEEEE};
    for (int r = 0; r < 8; ++r) regs.regs[r] = values[r];
    regs.sregs[DS] = 0x1234;
    regs.sregs[ES] = 0x5678;
    regs.regs[ESP] = 0;
    call_far(code, regs);
    for (int r = 0; r < 8; ++r) {
        if (r == ESP) continue;
        EXPECT_EQ(regs.regs[r], values[r]) << "register " << r;
    }
    EXPECT_EQ(regs.sregs[DS], 0x1234);
    EXPECT_EQ(regs.sregs[ES], 0x5678);
}

}  // namespace
