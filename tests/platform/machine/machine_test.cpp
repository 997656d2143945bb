// The machine: default vectors, its own exception handlers, interrupts raised
// from native code and hardware interrupts served at service points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos.h"
#include "pic.h"
#include "ports.h"
#include "run_control.h"
#include "test_machine.h"

namespace {

TEST(MachineReset, UnusedVectorsHoldTheDummyIret) {
    reset_test_machine();
    // CFh is the opcode of IRET: an interrupt through an unused vector returns at once.
    EXPECT_EQ(mem_read8(linear_address(DEFAULT_IRET_ADDRESS)), 0xCF);
    for (int vector : {0x01, 0x03, 0x08, 0x1B, 0x1C, 0x24, 0x33, 0x60, 0xFF})
        EXPECT_EQ(getvect(vector), DEFAULT_IRET_ADDRESS) << "vector " << vector;
}

TEST(MachineReset, MachineVectorsHoldNativeHandlers) {
    reset_test_machine();
    // The lookup gives nullptr for an address that has no native handler, so this tells the
    // machine's own vectors from the dummy.
    for (int vector : {0x00, 0x09, 0x0C, 0x0D, 0x10, 0x16, 0x1A, 0x21, 0x23})
        EXPECT_NE(native_handler_at(getvect(vector)), nullptr) << "vector " << vector;
}

TEST(MachineReset, UndoesAProgramsVectorsAndHeap) {
    reset_test_machine();
    far_ptr keyboard = getvect(9);
    setvect(9, MK_FP(0x1234, 0x5678));
    far_ptr block = farmalloc(1000);
    reset_test_machine();
    EXPECT_EQ(getvect(9), keyboard);
    // The same address again shows that the heap starts afresh, since the first block was not
    // freed.
    EXPECT_EQ(farmalloc(1000), block);
}

// ---- int86 to a native handler: the handler sees an interrupt frame that
// returns to the stop stub, runs with interrupts off, and its changes to the
// registers and the returned FLAGS reach the caller.

far_ptr seen_frame;
// Copied out by the handlers below, because the frame and the interrupt state exist only during
// the call.
uint32_t seen_eflags;
bool seen_interrupts_enabled;

// Answers in each way the test looks for: a general register, a segment register and a flag. The
// carry goes into the FLAGS word of the frame, because the return from the interrupt reloads FLAGS
// from there.
void echo_handler(CpuState& cpu) {
    seen_frame = MK_FP(frame_cs(cpu), frame_ip(cpu));
    seen_eflags = cpu.eflags;
    seen_interrupts_enabled = machine_interrupts_enabled();
    set_reg16(cpu, EBX, uint16_t(reg16(cpu, EAX) + 1));
    cpu.sregs[ES] = 0xBEEF;
    set_frame_flags(cpu, uint16_t(frame_flags(cpu) | FLAG_CF));
}

TEST(Int86, ReachesANativeHandlerDirectly) {
    reset_test_machine();
    setvect(0x60, native_handler_address(echo_handler));
    REGS in{}, out{};
    in.x.ax = 0x4142;
    in.x.cx = 7;
    SREGS segments{};
    segments.es = 0x1111;
    // The return value is AX after the call, which the handler leaves alone; BX comes back as
    // 4142h + 1, and CX passes through unchanged.
    EXPECT_EQ(int86x(0x60, &in, &out, &segments), 0x4142);
    EXPECT_EQ(out.x.bx, 0x4143);
    EXPECT_EQ(out.x.cx, 7);
    EXPECT_EQ(out.x.cflag, 1);
    EXPECT_EQ(segments.es, 0xBEEF);
    EXPECT_EQ(seen_frame, stop_stub_address());
    EXPECT_EQ(seen_eflags & FLAG_IF, 0u);
    EXPECT_FALSE(seen_interrupts_enabled);
    // Interrupts were off in the handler and are on again here, restored with the caller's FLAGS.
    EXPECT_TRUE(machine_interrupts_enabled());
}

// The frame goes to memory as INT pushes it, whether the stack's page is
// plain RAM or logged (then word by word, FLAGS first), and the handler
// finds it there; ESP's upper half survives the call.
bool seen_from_native;
// Reads the frame through the same accessors as other handlers, so a frame that was not really in
// memory would give a wrong address.
void frame_handler(CpuState& cpu) {
    seen_from_native = interrupt_from_native_code(cpu);
    seen_frame = MK_FP(frame_cs(cpu), frame_ip(cpu));
}

TEST(Int86, PushesTheFrameAsIntOnPlainAndLoggedPages) {
    std::vector<uint8_t> frames[2];
    for (bool logged : {false, true}) {
        reset_test_machine();
        setvect(0x60, native_handler_address(frame_handler));
        // The upper half is a marker: the call uses a 16-bit stack pointer and must leave these
        // bits as they were.
        cpu_registers().regs[ESP] = 0xABCD0000;
        // Interrupts are enabled, so the expected FLAGS include FLAG_IF although it is not set
        // here: 0002h, carry 0001h, zero 0040h and FLAG_IF 0200h make 0243h.
        cpu_registers().eflags = 0x0002 | FLAG_CF | FLAG_ZF;
        // Started after the setup, so that only the writes of the call itself are recorded.
        if (logged) memory_start_write_log();
        REGS in{}, out{};
        seen_from_native = false;
        int86(0x60, &in, &out);
        if (logged) memory_stop_write_log();
        EXPECT_TRUE(seen_from_native) << logged;
        EXPECT_EQ(seen_frame, stop_stub_address()) << logged;
        EXPECT_EQ(out.x.flags, 0x0002 | FLAG_CF | FLAG_ZF | FLAG_IF) << logged;
        EXPECT_EQ(cpu_registers().regs[ESP], 0xABCD0000u) << logged;
        frames[logged].resize(6);
        // The stack begins at 7FFEh and the frame takes six bytes, so it lies at 7FF8h to 7FFDh.
        copy_from_guest(frames[logged].data(), linear_address(PLATFORM_STACK_SEGMENT, 0x7FFE - 6), 6);
        if (logged) {
            std::vector<uint32_t> order;
            for (const WriteRecord& w : memory_write_log()) order.push_back(w.address - linear_address(PLATFORM_STACK_SEGMENT, 0));
            // FLAGS at 7FFCh, then CS at 7FFAh, then IP at 7FF8h, each word low byte first. The
            // order matters to whatever watches the writes, not just the final bytes.
            EXPECT_EQ(order, (std::vector<uint32_t>{0x7FFC, 0x7FFD, 0x7FFA, 0x7FFB, 0x7FF8, 0x7FF9}));
        }
    }
    const far_ptr stop = stop_stub_address();
    const uint16_t flags = 0x0002 | FLAG_CF | FLAG_ZF | FLAG_IF;
    // From the lowest address up, the reverse of the pushing order: IP, CS, FLAGS.
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{uint8_t(stop.offset), uint8_t(stop.offset >> 8), uint8_t(stop.segment),
                                               uint8_t(stop.segment >> 8), uint8_t(flags), uint8_t(flags >> 8)}));
    EXPECT_EQ(frames[0], frames[1]);
}

TEST(Int86, ADefaultVectorChangesNothing) {
    reset_test_machine();
    REGS in{}, out{};
    in.x.ax = 0x1234;
    in.x.si = 0x5678;
    // Vector 60h is unused after a reset, so this runs the dummy IRET.
    int86(0x60, &in, &out);
    EXPECT_EQ(out.x.ax, 0x1234);
    EXPECT_EQ(out.x.si, 0x5678);
    EXPECT_EQ(out.x.cflag, 0);
}

// ---- The machine's exception handlers stop the program, exit routines first.

void say_exit_routine_ran() { std::fputs("exit routine ran\n", stderr); }

// Registers the exit routine first, so that its line on stderr shows the stop went through the
// exit list, after the message.
void raise_from_native(int vector) {
    program_atexit(say_exit_routine_ran);
    REGS registers{};
    int86(vector, &registers, &registers);
}

struct StopCase {
    int vector;
    const char* message;
};

TEST(MachineDeathTest, ExceptionsStopWithTheirMessage) {
    const StopCase cases[] = {
        {0x0D, "segment wrap fault at F000:0000\nexit routine ran\n"},
        {0x0C, "stack fault at F000:0000\nexit routine ran\n"},
        {0x00, "divide error at F000:0000\nexit routine ran\n"},
    };
    for (const StopCase& c : cases) {
        // Each case stops a child process of its own, so the reset and the exit list of one do not
        // reach the next.
        EXPECT_EXIT(
            {
                reset_test_machine();
                raise_from_native(c.vector);
            },
            ::testing::ExitedWithCode(1), std::string("^") + c.message + "$")
            << "vector " << c.vector;
    }
}

std::string stop_message;
int stop_status;
void record_stop(int status, const char* message) {
    stop_status = status;
    stop_message = message;
}

TEST(MachineStop, AHookTakesTheStopInstead) {
    reset_test_machine();
    machine_set_stop_hook(record_stop);
    REGS registers{};
    // With a hook set the stop does not end the process: int86 returns here, and the request stays
    // set until the next reset.
    int86(0x0D, &registers, &registers);
    machine_set_stop_hook(nullptr);
    EXPECT_EQ(stop_status, 1);
    EXPECT_EQ(stop_message, "segment wrap fault at F000:0000\n");
    EXPECT_TRUE(machine_stop_requested());
    reset_test_machine();
    EXPECT_FALSE(machine_stop_requested());
}

// ---- Hardware interrupts at service points.

constexpr int TEST_IRQ = 3;  // vector 0Bh
int deliveries;
bool raise_again_inside;
int deliveries_inside;

// Ends the interrupt at the controller in both paths; without that the line would stay in service.
// The flag is cleared before the second request is raised, so the second call takes the plain path
// and the handler does not raise requests without end.
void counting_handler(CpuState&) {
    ++deliveries;
    if (raise_again_inside) {
        raise_again_inside = false;
        pic_raise_irq(TEST_IRQ);
        outp(0x20, 0x20);  // a platform call inside the handler delivers nothing
        // Taken after the call that could have delivered the new request: still 1 if nothing was
        // nested.
        deliveries_inside = deliveries;
        return;
    }
    port_out8(0x20, 0x20);
}

class IrqDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_machine();
        // After the reset, which would put the dummy back in this vector.
        setvect(0x08 + TEST_IRQ, native_handler_address(counting_handler));
        deliveries = 0;
        raise_again_inside = false;
    }
};

TEST_F(IrqDelivery, WaitsForEnable) {
    disable();
    pic_raise_irq(TEST_IRQ);
    // Neither a service point nor a port read may deliver while interrupts are off; the request is
    // kept meanwhile.
    service_point();
    inp(0x3DA);
    EXPECT_EQ(deliveries, 0);
    // enable() delivers the waiting request itself, with no service point in between.
    enable();
    EXPECT_EQ(deliveries, 1);
    // The request was used up by its delivery, so nothing follows.
    service_point();
    EXPECT_EQ(deliveries, 1);
}

TEST_F(IrqDelivery, MaskedLinesWait) {
    outp(0x21, 1 << TEST_IRQ);
    pic_raise_irq(TEST_IRQ);
    service_point();
    EXPECT_EQ(deliveries, 0);
    outp(0x21, 0);
    service_point();
    EXPECT_EQ(deliveries, 1);
}

TEST_F(IrqDelivery, NotNestedInsideAHandler) {
    raise_again_inside = true;
    pic_raise_irq(TEST_IRQ);
    // One service point serves both requests, one after the other.
    service_point();
    EXPECT_EQ(deliveries_inside, 1);
    EXPECT_EQ(deliveries, 2);  // the second request followed once the first handler returned
}

}  // namespace
