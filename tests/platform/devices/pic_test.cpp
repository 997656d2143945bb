// The 8259 interrupt controller through its ports.
#include <gtest/gtest.h>

#include "pic.h"
#include "dos.h"
#include "ports.h"
#include "test_machine.h"

namespace {

TEST(Pic, PriorityInServiceAndEndOfInterrupt) {
    reset_test_machine();
    pic_raise_irq(4);
    pic_raise_irq(1);
    EXPECT_EQ(pic_acknowledge(), 0x09);  // the lower line first
    EXPECT_EQ(pic_pending_vector(), -1); // IRQ 4 waits behind IRQ 1 in service
    port_out8(0x20, 0x0B);               // OCW3: read ISR
    EXPECT_EQ(port_in8(0x20), 0x02);
    port_out8(0x20, 0x0A);               // OCW3: read IRR
    EXPECT_EQ(port_in8(0x20), 0x10);
    port_out8(0x20, 0x61);               // specific EOI of IRQ 1
    EXPECT_EQ(pic_acknowledge(), 0x0C);
    port_out8(0x20, 0x20);               // non-specific EOI
    EXPECT_EQ(pic_pending_vector(), -1);
    EXPECT_FALSE(pic_interrupt_requested);
}

TEST(Pic, InitialisationWordsMoveTheVectors) {
    reset_test_machine();
    port_out8(0x21, 0xFF);
    const uint8_t words[][2] = {{0x20, 0x11}, {0x21, 0x70}, {0x21, 0x04}, {0x21, 0x01}};  // ICW1-ICW4
    for (const auto& word : words) port_out8(word[0], word[1]);
    EXPECT_EQ(port_in8(0x21), 0x00);     // ICW1 cleared the mask; the later words did not set it
    pic_raise_irq(2);
    EXPECT_EQ(pic_acknowledge(), 0x72);
    port_out8(0x21, 0x08);
    EXPECT_EQ(port_in8(0x21), 0x08);
}

}  // namespace
