// Running guest code: hardware interrupts and IF, native handlers, far
// calls (nested ones too), budgets and stops, the decoded-code cache and
// image-store runs.
#include <gtest/gtest.h>

#include <string>

#include "cpu_cache.h"
#include "cpu_test_support.h"
#include "dos.h"
#include "pic.h"

using namespace cpu_test;

namespace {

// Exercises the CPU as a running machine: interrupts between instructions, native handlers reached
// through the vector table, far calls into loaded images, instruction budgets and the cache of
// decoded code. Tests that step or run code directly build a CpuState and read the RunOutcome;
// those using call_far get their results back in the registers they pass and learn of a failure
// through the stop hook. The hook and the native handlers are plain functions, so they pass what
// they saw to the tests in variables at file scope. In each test fresh_machine comes before any
// code, vector or image is set up.
constexpr uint8_t IRQ1_VECTOR = 0x09;
// The byte strings spell this number out as CD 60, so the two have to change together.
constexpr uint8_t TEST_VECTOR = 0x60;

int stop_status = 0;
std::string stop_message;
// Copies the message and returns, so control comes back from call_far to the test, which can then
// inspect both values.
void record_stop(int status, const char* message) {
    stop_status = status;
    stop_message = message;
}

// Clears the recorded stop and installs the hook for one test. The destructor also runs when a
// test leaves early, so neither the hook nor a small call budget carries over to the next test.
struct StopHookScope {
    StopHookScope() {
        stop_status = 0;
        stop_message.clear();
        machine_set_stop_hook(record_stop);
    }
    ~StopHookScope() {
        machine_set_stop_hook(nullptr);
        cpu_set_call_budget(0);
    }
};

// Puts the bytes at an address chosen by farmalloc, so tests that expect an address in a message
// build it from the returned segment and offset. Code meant to return to call_far must end in CB,
// a far return.
far_ptr load_image(const char* bytes) {
    std::vector<uint8_t> code = hex_bytes(bytes);
    far_ptr image = farmalloc(code.size());
    copy_to_guest(linear_address(image), code.data(), code.size());
    return image;
}

// Real-mode vectors are four bytes each from 0000:0000, the offset before the segment: vector 60h
// has its offset at 0180h and its segment at 0182h.
void set_vector(uint8_t vector, far_ptr handler) {
    poke(0, uint16_t(vector * 4), handler.offset);
    poke(0, uint16_t(vector * 4 + 2), handler.segment);
}

// ---- hardware interrupts ----------------------------------------------------

struct IrqCase {
    const char* name;
    const char* bytes;
    uint32_t flags;
    // The frame_ip of a row is checked only when this is true.
    bool delivered;
    uint16_t frame_ip;  // the instruction the interrupt came before
};

// clang-format off
const IrqCase IRQ_CASES[] = {
    {"IF set: before the first instruction",   "90 90 F4", FLAG_IF | 2, true,  0},
    {"IF clear: never",                        "90 90 F4", 2,           false, 0},
    {"STI: after the instruction following it","FB 90 90 F4", 2,        true,  2},
    {"CLI: none from then on",                 "FA 90 F4", 2,           false, 0},
};
// clang-format on

TEST(HardwareInterrupts, DeliveredBetweenInstructionsWhenIfIsSet) {
    for (const IrqCase& c : IRQ_CASES) {
        fresh_machine();
        pic_reset();
        far_ptr handler = halt_handler(IRQ1_VECTOR);
        load(CODE_SEGMENT, 0, hex_bytes(c.bytes));
        CpuState cpu = state_at_code();
        cpu.eflags = c.flags;
        // IRQ 1 arrives through vector 9. It is raised before the run, so it is already waiting at
        // the first instruction, and only IF decides when it gets in.
        pic_raise_irq(1);
        RunOutcome outcome;
        outcome = cpu_run(cpu, 10);
        ASSERT_EQ(outcome.result, RunResult::halted) << c.name;
        if (c.delivered) {
            EXPECT_EQ(cpu.sregs[CS], handler.segment) << c.name;
            // SP points at the saved IP, with CS at +2 and FLAGS at +4. In the STI row, STI is at
            // 0 and the NOP at 1 still runs, so the saved IP is 2.
            EXPECT_EQ(peek(cpu.sregs[SS], reg16(cpu, ESP)), c.frame_ip) << c.name;
            // The saved flags still have IF set, so that IRET turns interrupts on again, while the
            // handler itself runs with IF clear.
            EXPECT_TRUE(peek(cpu.sregs[SS], uint16_t(reg16(cpu, ESP) + 4)) & FLAG_IF) << c.name;
            EXPECT_FALSE(cpu.eflags & FLAG_IF) << c.name;
        } else {
            // The run ended at the HLT of the guest code itself.
            EXPECT_EQ(cpu.sregs[CS], CODE_SEGMENT) << c.name;
        }
    }
}

TEST(HardwareInterrupts, NoneBetweenPopSsAndTheNextInstruction) {
    fresh_machine();
    pic_reset();
    halt_handler(IRQ1_VECTOR);
    load(CODE_SEGMENT, 0, hex_bytes("17 90 F4"));  // pop ss; nop; hlt
    // The word that pop ss takes. It is the current stack segment, so the stack stays where it was
    // and the later frame can be read back.
    poke(STACK_SEGMENT, STACK_TOP, STACK_SEGMENT);
    CpuState cpu = state_at_code();
    cpu.eflags = FLAG_IF | 2;
    (void)cpu_step(cpu);
    // Raised only after pop ss has run, so the boundary right behind it is the first chance to
    // deliver the interrupt.
    pic_raise_irq(1);
    (void)cpu_step(cpu);
    EXPECT_EQ(cpu.sregs[CS], CODE_SEGMENT) << "the nop ran first";
    EXPECT_EQ(cpu.eip, 2u);
    (void)cpu_step(cpu);
    EXPECT_NE(cpu.sregs[CS], CODE_SEGMENT);
    // The interrupt came before the HLT at offset 2, one instruction later than IF alone would
    // have allowed.
    EXPECT_EQ(peek(cpu.sregs[SS], reg16(cpu, ESP)), 2);
}

// ---- native handlers --------------------------------------------------------

uint16_t seen_frame_ip = 0, seen_frame_cs = 0;

// Works on the caller's registers and on the frame that INT pushed. The saved IP is 2, just past
// CD 60; raising it to 3 makes the return land on the second HLT.
void native_sets_ax_and_skips(CpuState& cpu) {
    seen_frame_ip = frame_ip(cpu);
    seen_frame_cs = frame_cs(cpu);
    set_reg16(cpu, EAX, 0x1234);
    set_frame_ip(cpu, uint16_t(frame_ip(cpu) + 1));  // skip the first HLT
}

TEST(NativeHandlers, SeeAndChangeRegistersAndFrame) {
    fresh_machine();
    set_vector(TEST_VECTOR, native_handler_address(native_sets_ax_and_skips));
    load(CODE_SEGMENT, 0, hex_bytes("CD 60 F4 F4"));
    CpuState cpu = state_at_code();
    RunOutcome outcome = cpu_run(cpu, 10);
    ASSERT_EQ(outcome.result, RunResult::halted);
    EXPECT_EQ(seen_frame_ip, 2);
    EXPECT_EQ(seen_frame_cs, CODE_SEGMENT);
    EXPECT_EQ(reg16(cpu, EAX), 0x1234);
    // One past the second HLT. Had the change to the frame been ignored, the run would have ended
    // at 3.
    EXPECT_EQ(cpu.eip, 4u);
    EXPECT_EQ(reg16(cpu, ESP), STACK_TOP);
    // Asking twice for the same function gives the same address, so a caller need not keep it.
    EXPECT_EQ(native_handler_address(native_sets_ax_and_skips), native_handler_address(native_sets_ax_and_skips));
}

TEST(NativeHandlers, StubOpcodeOutsideTheRomIsRefused) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("0F FF FF FF"));
    CpuState cpu = state_at_code();
    RunOutcome outcome = cpu_run(cpu, 10);
    // Guest code holding these bytes gets an unsupported opcode, reported by its first byte 0Fh,
    // and does not end up in a native handler.
    EXPECT_EQ(outcome.result, RunResult::unsupported_opcode);
    EXPECT_EQ(outcome.opcode, 0x0F);
}

far_ptr inner_image;
CpuState inner_result;

void native_calls_guest(CpuState& cpu) {
    (void)cpu;
    CpuState regs;  // SS:SP 0:0: the platform stack, below the running frame
    // Starts a second guest call while the outer one is still inside its INT 60h.
    call_far(inner_image, regs);
    inner_result = regs;
}

TEST(FarCalls, NestedCallFromANativeHandler) {
    fresh_machine();
    StopHookScope hook;
    set_vector(TEST_VECTOR, native_handler_address(native_calls_guest));
    inner_image = load_image("B8 34 12 CB");        // mov ax,1234h; retf
    far_ptr outer = load_image("CD 60 BB 78 56 CB");  // int 60h; mov bx,5678h; retf
    CpuState regs;
    call_far(outer, regs);
    EXPECT_EQ(stop_message, "");
    EXPECT_EQ(reg16(inner_result, EAX), 0x1234);
    EXPECT_EQ(reg16(regs, EBX), 0x5678);
    // The caller passed SS:SP as 0:0 and gets the platform stack back in its registers, with SP at
    // the top again after the far return.
    EXPECT_EQ(regs.sregs[SS], PLATFORM_STACK_SEGMENT);
    EXPECT_EQ(reg16(regs, ESP), PLATFORM_STACK_TOP);
    // The outer call's far return address and the six-byte interrupt frame are still on the stack,
    // so the inner call has to end more than six bytes below the top.
    EXPECT_LT(reg16(inner_result, ESP), PLATFORM_STACK_TOP - 6) << "the inner call ran below the outer frame";
}

TEST(FarCalls, ImageContractRegistersAndStores) {
    fresh_machine();
    StopHookScope hook;
    far_ptr destination = farmalloc(0x1000);
    // row 0: dword at column 0; row step; row 1: byte at column 1, word at column 2
    far_ptr image = load_image("66 C7 45 00 01 02 03 04  03 FB  C6 45 01 09  C7 85 02 00 0A 0B  CB 90 90 90 04 00 02 00");
    CpuState regs;
    regs.sregs[DS] = destination.segment;
    // The distance from one row to the next, which the image adds to DI between its stores.
    set_reg16(regs, EBX, 320);
    memory_start_write_log();
    call_far(image, regs);
    memory_stop_write_log();
    EXPECT_EQ(stop_message, "");
    // DI started at 0 and was advanced once, and the change is visible to the caller.
    EXPECT_EQ(reg16(regs, EDI), 320);
    const uint8_t expected[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    for (auto [offset, value] : expected) EXPECT_EQ(peekb(destination.segment, offset), value);
    EXPECT_EQ(peekb(destination.segment, 321), 9);
    EXPECT_EQ(peek(destination.segment, 322), 0x0B0A);
    int destination_writes = 0;
    // The log covers all guest memory, and the call may write elsewhere too, so only addresses
    // inside the destination block are counted.
    for (const WriteRecord& w : memory_write_log())
        if (w.address >= linear_address(destination) && w.address < linear_address(destination) + 0x1000) ++destination_writes;
    // 4 + 1 + 2 bytes, each written once.
    EXPECT_EQ(destination_writes, 7);
}

TEST(FarCalls, RunawayImageStopsWithMessage) {
    fresh_machine();
    StopHookScope hook;
    // EB FE jumps to itself, so only the budget can end this call.
    cpu_set_call_budget(10'000);
    far_ptr image = load_image("EB FE");
    CpuState regs;
    call_far(image, regs);
    EXPECT_EQ(stop_status, 1);
    EXPECT_EQ(stop_message, "image did not return\n");
}

TEST(FarCalls, UnsupportedInstructionStopsWithMessage) {
    fresh_machine();
    StopHookScope hook;
    far_ptr image = load_image("90 0F 0B");
    CpuState regs;
    call_far(image, regs);
    char expected[64];
    // The address is that of the failing instruction, one past the NOP at the start of the image,
    // and only its first byte, 0F, is named.
    std::snprintf(expected, sizeof expected, "unsupported instruction 0F at %04X:%04X\n", image.segment, image.offset + 1);
    EXPECT_EQ(stop_status, 1);
    EXPECT_EQ(stop_message, expected);
}

TEST(FarCalls, InvalidGroupMemberNamesItsOpcode) {
    fresh_machine();
    StopHookScope hook;
    // C8 is a ModR/M byte with 1 in its reg field. Opcode C7 exists but this member of its group
    // does not, so the message names C7 and the start of the image.
    far_ptr image = load_image("C7 C8 00 00");  // C7 with reg 1
    CpuState regs;
    call_far(image, regs);
    char expected[64];
    std::snprintf(expected, sizeof expected, "unsupported instruction C7 at %04X:%04X\n", image.segment, image.offset);
    EXPECT_EQ(stop_message, expected);
}

TEST(Budgets, RunEndsAfterExactlyTheBudget) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("EB FE"));
    CpuState cpu = state_at_code();
    RunOutcome outcome = cpu_run(cpu, 1000);
    EXPECT_EQ(outcome.result, RunResult::budget_exhausted);
    EXPECT_EQ(outcome.instructions, 1000u);
}

// Every iteration of a repeated string instruction takes guest time of its
// own: mov cx,100 / rep stosb / hlt is 1 + 100 + 1 + 1 instruction times.
TEST(Budgets, EveryRepeatedIterationCounts) {
    struct RepeatCase {
        uint64_t budget;
        RunResult result;
        uint64_t taken;
    };
    // With a budget of 50 the mov takes 1 and the repeated store the other 49. The count reported
    // is 50 and not 101, although all 100 iterations are carried out.
    for (const RepeatCase& c : {RepeatCase{1000, RunResult::halted, 103}, RepeatCase{50, RunResult::budget_exhausted, 50}}) {
        SCOPED_TRACE(c.budget);
        fresh_machine();
        load(CODE_SEGMENT, 0, hex_bytes("B9 64 00  F3 AA  F4"));
        CpuState cpu = state_at_code();
        RunOutcome outcome = cpu_run(cpu, c.budget);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.instructions, c.taken);
        EXPECT_EQ(reg16(cpu, ECX), 0);  // the instruction completes; the budget ends after it
    }
}

TEST(Budgets, StepInsideAStoreRunExecutesOneStore) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("C6 45 00 01  C6 45 01 02  C6 45 02 03  F4"));
    CpuState cpu = state_at_code();
    (void)cpu_step(cpu);
    // The three stores follow one another without a break, yet a step must stop after the first
    // one, which is four bytes long.
    EXPECT_EQ(cpu.eip, 4u);
    EXPECT_EQ(peekb(DATA_SEGMENT, 0), 1);
    EXPECT_EQ(peekb(DATA_SEGMENT, 1), 0);
    RunOutcome rest = cpu_run(cpu, 10);
    EXPECT_EQ(rest.result, RunResult::halted);
    // The two stores left over and the HLT.
    EXPECT_EQ(rest.instructions, 3u);
    EXPECT_EQ(peekb(DATA_SEGMENT, 2), 3);
}

// A fault inside a run of stores: the handler sees the faulting store's IP
// and the run goes on after it, as the wrap guard makes it.
void skip_dword_store(CpuState& cpu) {
    // After a fault the saved IP is that of the store itself, so returning without moving it would
    // only fault again.
    uint16_t ip = frame_ip(cpu);
    // The ModR/M byte follows 66 C7. A value of 85h means a 16-bit displacement, 3 + 2 + 4 = 9
    // bytes in all; otherwise the displacement is one byte and the store 8 bytes long.
    set_frame_ip(cpu, uint16_t(ip + (peekb(frame_cs(cpu), uint16_t(ip + 2)) == 0x85 ? 9 : 8)));
}

TEST(StoreRuns, FaultingStoreIsSkippedAndTheRestDrawn) {
    fresh_machine();
    StopHookScope hook;
    set_vector(0x0D, native_handler_address(skip_dword_store));
    far_ptr image = load_image("66 C7 45 00 01 01 01 01  66 C7 45 04 02 02 02 02  03 FB  66 C7 45 00 03 03 03 03  CB");
    CpuState regs;
    regs.sregs[DS] = 0x5000;
    // Adding BX=10h to FFFAh wraps DI to 000Ah, where the third store lands and shows that the run
    // went on after the fault.
    set_reg16(regs, EDI, 0xFFFA);  // the first store fits at FFFA, the second faults at FFFE
    set_reg16(regs, EBX, 0x0010);
    call_far(image, regs);
    EXPECT_EQ(stop_message, "");
    EXPECT_EQ(mem_read32(linear_address(0x5000, 0xFFFA)), 0x01010101u);
    EXPECT_EQ(peek(0x5000, 0xFFFE), 0) << "the faulting store wrote nothing";
    EXPECT_EQ(reg16(regs, EDI), 0x000A);
    EXPECT_EQ(mem_read32(linear_address(0x5000, 0x000A)), 0x03030303u);
}

// ---- the decoded-code cache -------------------------------------------------

TEST(CodeCache, GuestWriteToDecodedCodeIsSeen) {
    fresh_machine();
    // 0: mov byte [cs:6],40h   6: nop (becomes inc ax)   7: hlt
    load(CODE_SEGMENT, 0, hex_bytes("2E C6 06 06 00 40 90 F4"));
    CpuState cpu = state_at_code();
    // Starting at the NOP gets it decoded before anything rewrites it, without running the store
    // at offset 0.
    cpu.eip = 6;
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);  // decodes the nop
    cpu = state_at_code();
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    // The rewritten byte is inc ax. A decoding kept from the first run would execute the NOP and
    // leave AX at 0.
    EXPECT_EQ(reg16(cpu, EAX), 1);
}

TEST(CodeCache, HostWriteToDecodedCodeIsSeen) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("B8 01 00 F4"));
    CpuState cpu = state_at_code();
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    EXPECT_EQ(reg16(cpu, EAX), 1);
    // Offset 1 is the low byte of the immediate in mov ax,1.
    pokeb(CODE_SEGMENT, 1, 0x02);
    cpu = state_at_code();
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    EXPECT_EQ(reg16(cpu, EAX), 2);
}

TEST(CodeCache, StoreRunRewritingItsOwnCode) {
    fresh_machine();
    // The first store turns the second (at offset 4) into "C6 45 01 55".
    load(CODE_SEGMENT, 0, hex_bytes("C6 45 07 55  C6 45 01 11  F4"));
    CpuState cpu = state_at_code();
    // DS has to be the code segment, so that the stores through DI hit the instructions.
    cpu.sregs[DS] = CODE_SEGMENT;
    set_reg16(cpu, EDI, 0);
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    // The second store occupies offsets 4 to 7 and its immediate is at 7. If both stores had been
    // decoded together and run without another look at the code, this would be 11h.
    EXPECT_EQ(peekb(CODE_SEGMENT, 1), 0x55);
}

// Code is tracked by 16-byte lines: a write to a line without code (a stack,
// a buffer beside the code) keeps the page's decodings; one to a line with
// code drops them.
TEST(CodeCache, OnlyWritesToLinesWithCodeDropDecodings) {
    struct Case {
        uint16_t offset;  // of the written byte, from the code at CODE_SEGMENT:0020
        bool dropped;
    };
    // The sum with 20h wraps at 16 bits, so FFF0h means offset 10h, the first byte of the line
    // before the code, and FFEFh means 0Fh. 0010h is the first byte of the line after it.
    const Case cases[] = {{0x0000, true}, {0x0003, true}, {0x000F, true}, {0x0010, false},
                          {0xFFF0, false}, {0xFFEF, false}, {0x0400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        fresh_machine();
        load(CODE_SEGMENT, 0x20, hex_bytes("B8 01 00 F4"));  // lines 20h-2Fh
        CpuState cpu = state_at_code();
        cpu.eip = 0x20;
        ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
        const uint32_t page = linear_address(CODE_SEGMENT, 0x20) >> PAGE_SHIFT;
        // Read after the run, because running the code is what makes the page's entry exist.
        const uint32_t generation = decoded_pages[page]->generation;
        // Writes back the value already there: the address alone decides whether decodings are
        // dropped, not a change in the contents.
        pokeb(CODE_SEGMENT, uint16_t(0x20 + c.offset), peekb(CODE_SEGMENT, uint16_t(0x20 + c.offset)));
        EXPECT_EQ(decoded_pages[page]->generation != generation, c.dropped);
    }
}

// The fast form of an image is dropped by a write to its code, as the
// decodings are: the next call draws what the code now says.
TEST(CodeCache, WriteToAnImageIsSeenByItsNextCall) {
    fresh_machine();
    // mov byte [di+0],11h; add di,bx; mov word [di+0],2222h; retf
    load(CODE_SEGMENT, 0, hex_bytes("C6 45 00 11 03 FB C7 85 00 00 22 22 CB"));
    // Each call gets new registers, so DI starts at 0 and the two stores land at 0 and 100h both
    // times.
    auto call = [] {
        CpuState regs;
        regs.sregs[DS] = DATA_SEGMENT;
        set_reg16(regs, EBX, 0x100);
        call_far(MK_FP(CODE_SEGMENT, 0), regs);
        return std::pair(peekb(DATA_SEGMENT, 0), peek(DATA_SEGMENT, 0x100));
    };
    EXPECT_EQ(call(), std::pair(uint8_t(0x11), uint16_t(0x2222)));
    // Offset 3 is the immediate of the byte store and offset 10 that of the word store, which
    // begins at 6. Both are changed, so a partly refreshed image would show.
    pokeb(CODE_SEGMENT, 3, 0x33);
    poke(CODE_SEGMENT, 10, 0x4444);
    EXPECT_EQ(call(), std::pair(uint8_t(0x33), uint16_t(0x4444)));
}

TEST(CodeCache, MachineResetDropsDecodedCode) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("B8 01 00 F4"));
    CpuState cpu = state_at_code();
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    fresh_machine();
    // The same address with a different immediate: a decoding that survived the reset would leave
    // AX at 1.
    load(CODE_SEGMENT, 0, hex_bytes("B8 07 00 F4"));
    cpu = state_at_code();
    ASSERT_EQ(cpu_run(cpu, 10).result, RunResult::halted);
    EXPECT_EQ(reg16(cpu, EAX), 7);
}

}  // namespace
