// The segment-wrap guard: which stores it drops, where it resumes the image,
// and what stops the program instead.
#include "wrap_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "blit_entries.h"
#include "cpu.h"
#include "dos.h"
#include "image_builder.h"
#include "machine.h"

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// The marker lies well away from every byte the table's stores aim at (0000h to 0013h and FFF0h
// upwards), and its value 77h is none of theirs, so it can't be mistaken for part of the store
// under test.
constexpr uint16_t MARKER_OFFSET = 0x8000;
constexpr uint8_t MARKER = 0x77;
// mov byte ptr [8000h],77h: the instruction after the store under test, so
// that a resume at the wrong place shows.
const Bytes MARKER_STORE = {0xC6, 0x06, 0x00, 0x80, MARKER};

// Each test gets a reset machine and then its own 64 KB surface. The tests treat offsets in the
// surface as DS offsets, which holds as long as farmalloc returns offset 0.
struct WrapGuardTest : testing::Test {
    far_ptr surface;
    void SetUp() override {
        machine_reset({.manual_clock = true, .headless = true});
        surface = farmalloc(65536);
    }
    // Runs code at DS:DI = surface:di under the guard and returns the writes
    // that landed in the surface, by offset.
    Writes run_at(const Bytes& code, uint16_t di) {
        far_ptr image = load_into_far_heap(finish_image(code, 1, 1));
        // Logging starts after the image is loaded, so the bytes of the load itself stay out of
        // the result.
        memory_start_write_log();
        blit_16(surface, image, 1, di, 0);  // pitch 1, y 0: DI = di
        memory_stop_write_log();
        Writes written;
        uint32_t base = linear_address(surface);
        // The log may hold writes elsewhere in memory, so those outside the surface's 64 KB are
        // left out. The order of the writes is kept, and callers compare it.
        for (const WriteRecord& w : memory_write_log())
            if (w.address >= base && w.address < base + 65536) written.push_back({uint16_t(w.address - base), w.value});
        return written;
    }
};

struct StoreCase {
    const char* name;
    Bytes store;
    // The store begins at di plus its displacement, cut to 16 bits: FFF0h + 0020h gives 0010h,
    // which wraps whole and is drawn. It straddles when its first byte is at or below FFFFh and
    // its last is beyond: a dword at FFFDh would end at 10000h.
    uint16_t di;
    Writes drawn;  // the store's own bytes that land (the marker follows them)
};

// For a dropped store not even the bytes that would fit may land. The marker is still expected, so
// the image must have gone on.
const Writes NOTHING = {};

// clang-format off
const StoreCase STORE_CASES[] = {
    {"word at FFFE fits",              {0xC7, 0x85, 0x00, 0x00, 0x11, 0x22},                   0xFFFE, {{0xFFFE, 0x11}, {0xFFFF, 0x22}}},
    {"word at FFFF is dropped",        {0xC7, 0x85, 0x00, 0x00, 0x11, 0x22},                   0xFFFF, NOTHING},
    {"word reaching FFFF by its displacement", {0xC7, 0x85, 0xFF, 0x00, 0x11, 0x22},           0xFF00, NOTHING},
    {"word wholly past the end wraps", {0xC7, 0x85, 0x20, 0x00, 0x11, 0x22},                   0xFFF0, {{0x0010, 0x11}, {0x0011, 0x22}}},
    {"dword short at FFFC fits",       {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFC, {{0xFFFC, 0x11}, {0xFFFD, 0x22}, {0xFFFE, 0x33}, {0xFFFF, 0x44}}},
    {"dword short at FFFD: three bytes would fit, all dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFFFD, NOTHING},
    {"dword short at FFFE is dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFE, NOTHING},
    {"dword short at FFFF is dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFF, NOTHING},
    {"dword short, displacement past the end", {0x66, 0xC7, 0x45, 0x01, 0x11, 0x22, 0x33, 0x44}, 0xFFFF, {{0x0000, 0x11}, {0x0001, 0x22}, {0x0002, 0x33}, {0x0003, 0x44}}},
    {"dword long at FFFD resumes 9 bytes on", {0x66, 0xC7, 0x85, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFFFD, NOTHING},
    {"dword long reaching FFFE by its displacement", {0x66, 0xC7, 0x85, 0xFE, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFF00, NOTHING},
    {"dword long wholly past the end wraps", {0x66, 0xC7, 0x85, 0x80, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFF90, {{0x0010, 0x11}, {0x0011, 0x22}, {0x0012, 0x33}, {0x0013, 0x44}}},
    {"byte short at FFFF never faults", {0xC6, 0x45, 0x00, 0x55},                              0xFFFF, {{0xFFFF, 0x55}}},
    {"byte long at FFFF never faults",  {0xC6, 0x85, 0xFF, 0xFF, 0x55},                        0x0000, {{0xFFFF, 0x55}}},
};
// clang-format on

TEST_F(WrapGuardTest, DropsOnlyTheStoresThatStraddleTheSegmentEnd) {
    // One installation serves the whole table, so later cases also show that the guard still works
    // after earlier faults.
    install_wrap_guard();
    for (const StoreCase& c : STORE_CASES) {
        SCOPED_TRACE(c.name);
        Bytes code = c.store;
        code.insert(code.end(), MARKER_STORE.begin(), MARKER_STORE.end());
        Writes expected = c.drawn;
        expected.push_back({MARKER_OFFSET, MARKER});
        // Equality covers order and count. The handler has to step over the exact length of the
        // dropped instruction to reach the marker: 6 bytes for the word form, 8 for the short
        // dword, 9 for the long one.
        EXPECT_EQ(run_at(code, c.di), expected);
    }
}

// The image goes on with its registers and flags as they were at the fault;
// the handler's scratch registers are DX (BX kept there) and ES (the faulting CS).
CpuState after_fault;
// Runs as the INT 60h handler. INT leaves the carry flag alone, so the copied flags still show
// what the image had after the resume.
void record_registers(CpuState& cpu) { after_fault = cpu; }

TEST_F(WrapGuardTest, ResumesWithTheRegistersAndFlagsOfTheFault) {
    setvect(0x60, native_handler_address(record_registers));
    install_wrap_guard();
    // Carry is set before the fault so that flags changed by the handler's own work, and not put
    // back, would show at the INT.
    const Bytes code = {0xF9,                                                  // stc
                        0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44,        // dword at FFFE: dropped
                        0xCD, 0x60};                                           // int 60h
    far_ptr image = load_into_far_heap(finish_image(code, 1, 1));
    CpuState& cpu = cpu_registers();
    cpu.regs[ESI] = 0x12345678;
    cpu.regs[EBP] = 0x0BADF00D;
    // Row 1 at pitch FFFEh makes DI = 1 * FFFEh + 0, while BX receives the pitch itself. The dword
    // would end at 10001h, so it faults.
    blit_16(surface, image, 0xFFFE, 0, 1);  // DI = BX = FFFEh
    EXPECT_EQ(reg16(after_fault, EDI), 0xFFFE);
    EXPECT_EQ(reg16(after_fault, EBX), 0xFFFE);
    EXPECT_EQ(after_fault.regs[ESI], 0x12345678u);
    EXPECT_EQ(after_fault.regs[EBP], 0x0BADF00Du);
    EXPECT_EQ(after_fault.sregs[DS], surface.segment);
    EXPECT_TRUE(after_fault.eflags & FLAG_CF);
    EXPECT_EQ(reg16(after_fault, EDX), 0xFFFE);
    EXPECT_EQ(after_fault.sregs[ES], image.segment);
}

TEST_F(WrapGuardTest, RemoveRestoresTheVectorExactly) {
    // An arbitrary address will do, because no image runs in this test and the vector is never
    // called.
    const far_ptr before = MK_FP(0x1234, 0x5678);
    setvect(FAULT_VECTOR, before);
    install_wrap_guard();
    EXPECT_EQ(getvect(FAULT_VECTOR), native_handler_address(wrap_guard_handler));
    EXPECT_EQ(saved_fault_vector, before);
    remove_wrap_guard();
    EXPECT_EQ(getvect(FAULT_VECTOR), before);
}

std::string stop_message;
// Starts at a value no expected stop has, so a hook that never ran fails the check for status 1.
int stop_status = -1;
void record_stop(int status, const char* message) {
    stop_status = status;
    stop_message = message;
}

std::string fault_message(far_ptr at) {
    // The text takes 32 characters with four digits for each half of the address, plus the
    // terminator, so 40 bytes suffice.
    char text[40];
    std::snprintf(text, sizeof text, "segment wrap fault at %04X:%04X\n", at.segment, at.offset);
    return text;
}

struct StopCase {
    const char* name;
    Bytes code;
    uint16_t di;
    // A fault pushes the address of the faulting instruction, so a read after one NOP reports 1.
    // INT 0Dh pushes the address after itself, hence 2; the store found there has the guarded form
    // but fits at 1000h, so form alone must not get it skipped.
    uint16_t fault_ip;  // within the image
};

// clang-format off
const StopCase STOP_CASES[] = {
    {"a word read past FFFF",                  {0x90, 0x8B, 0x06, 0xFF, 0xFF},                     0x0000, 1},  // mov ax,[FFFFh]
    {"a word store of another form",           {0x90, 0x90, 0xC7, 0x06, 0xFF, 0xFF, 0x11, 0x22},   0x0000, 2},  // mov word [FFFFh],2211h
    {"INT 0Dh before a word store that fits",  {0xCD, 0x0D, 0xC7, 0x85, 0x00, 0x00, 0x11, 0x22},   0x1000, 2},
};
// clang-format on

TEST_F(WrapGuardTest, AnyOtherFaultStopsTheProgramWithStatusOne) {
    install_wrap_guard();
    for (const StopCase& c : STOP_CASES) {
        SCOPED_TRACE(c.name);
        far_ptr image = load_into_far_heap(finish_image(c.code, 1, 1));
        // The blit runs in a child process, whose exit leaves this one free to go on with the next
        // case. The anchored pattern demands that the message be all that reaches stderr.
        EXPECT_EXIT(blit_16(surface, image, 1, c.di, 0), testing::ExitedWithCode(1),
                    "^" + fault_message(MK_FP(image.segment, c.fault_ip)) + "$");
    }
}

TEST_F(WrapGuardTest, AStopUnderAHookEndsTheImageAtOnce) {
    install_wrap_guard();
    // With the hook in place a stop doesn't end the process, so blit_16 returns here and the
    // outcome can be inspected.
    machine_set_stop_hook(record_stop);
    // The marker store comes straight after the faulting read at offset 1, so it would land if the
    // image ran on after the stop.
    far_ptr image = load_into_far_heap(finish_image({0x90, 0x8B, 0x06, 0xFF, 0xFF, 0xC6, 0x06, 0x00, 0x80, MARKER}, 1, 1));
    blit_16(surface, image, 1, 0, 0);
    // Cleared before the checks so that the hook doesn't outlast the blit it was set for.
    machine_set_stop_hook(nullptr);
    EXPECT_EQ(stop_status, 1);
    EXPECT_EQ(stop_message, fault_message(MK_FP(image.segment, 1)));
    EXPECT_NE(peekb(surface.segment, MARKER_OFFSET), MARKER);
}

}  // namespace
