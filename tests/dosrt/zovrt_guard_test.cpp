// The NASM segment-wrap guard against the C++ guard of host/: the vector it
// saves and puts back, the stores it drops and where it resumes the image,
// and how it ends the program on any other fault.
#include <gtest/gtest.h>

#include <string>

#include "blit_entries.h"
#include "cpu.h"
#include "dos.h"
#include "image_builder.h"
#include "machine.h"
#include "runtime_caller.h"
#include "test_machine.h"
#include "wrap_guard.h"

namespace {

using ZovrtGuard = RuntimeTest;

enum class Side { host, runtime };
const char* side_name(Side side) { return side == Side::host ? "host" : "runtime"; }

void call_without_arguments(uint16_t runtime, RuntimeSlot slot, CpuState& regs) { call_runtime(runtime, slot, {}, regs); }

TEST_F(ZovrtGuard, InstallSavesTheVectorAndRemovePutsItBackExactly) {
    reset_test_machine();
    const far_ptr machine_default = getvect(FAULT_VECTOR);
    for (far_ptr before : {machine_default, MK_FP(0x1234, 0x5678), MK_FP(0, 0)}) {
        SCOPED_TRACE(testing::Message() << std::hex << before.segment << ":" << before.offset);
        reset_test_machine();
        uint16_t runtime = load_runtime();
        setvect(FAULT_VECTOR, before);
        CpuState regs = caller_registers();
        const CpuState caller = regs;
        call_without_arguments(runtime, SLOT_INSTALL_WRAP_GUARD, regs);
        EXPECT_EQ(getvect(FAULT_VECTOR), MK_FP(runtime, peek(runtime, HANDLER_OFFSET_WORD)));
        EXPECT_EQ(read_far_pointer(runtime_variable(runtime, SAVED_VECTOR_OFFSET_WORD)), before);
        call_without_arguments(runtime, SLOT_REMOVE_WRAP_GUARD, regs);
        EXPECT_EQ(getvect(FAULT_VECTOR), before);
        for (GeneralRegister r : {ESI, EDI, EBP, ESP}) EXPECT_EQ(regs.regs[r], caller.regs[r]) << "register " << int(r);
        EXPECT_EQ(regs.sregs[DS], caller.sregs[DS]);
        EXPECT_EQ(regs.sregs[SS], caller.sregs[SS]);
    }
}

TEST_F(ZovrtGuard, TheSavedVectorStartsNull) {
    reset_test_machine();
    uint16_t runtime = load_runtime();
    EXPECT_TRUE(is_null(read_far_pointer(runtime_variable(runtime, SAVED_VECTOR_OFFSET_WORD))));
    EXPECT_TRUE(is_null(read_far_pointer(runtime_variable(runtime, CLEANUP_OFFSET_WORD))));
}

// ---- Stores under the guard.

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

constexpr int PROBE_VECTOR = 0x60;
constexpr uint16_t MARKER_OFFSET = 0x8000;
constexpr uint8_t MARKER = 0x77;
constexpr uint16_t KNOWN_FLAGS = 0x08D5;  // OF SF ZF AF PF CF
// push 08D5h; popf: flags the guard must give back after a dropped store.
const Bytes SET_KNOWN_FLAGS = {0x68, uint8_t(KNOWN_FLAGS), uint8_t(KNOWN_FLAGS >> 8), 0x9D};
// After the store under test: int 60h (the registers there), then
// mov byte ptr [8000h],77h, so that a resume at the wrong place shows.
const Bytes PROBE_AND_MARKER = {0xCD, PROBE_VECTOR, 0xC6, 0x06, 0x00, 0x80, MARKER};

CpuState after_store;
void probe_handler(CpuState& cpu) { after_store = cpu; }

struct GuardedRun {
    Writes written;  // to the surface, by offset, in order
    CpuState registers_after_store;
    far_ptr image;
};

// Draws code (as an image) at DS:DI = surface:di through blit_16 under the
// guard of one side, and gives back what landed in the surface.
GuardedRun run_under_guard(Side side, const Bytes& code, uint16_t di) {
    reset_test_machine();
    setvect(PROBE_VECTOR, native_handler_address(probe_handler));
    uint16_t runtime = load_runtime();
    far_ptr surface = farmalloc(65536);
    GuardedRun run;
    run.image = load_into_far_heap(finish_image(code, 1, 1));
    after_store = {};
    CpuState regs = caller_registers();
    memory_start_write_log();
    if (side == Side::host) {
        cpu_registers() = regs;
        install_wrap_guard();
        blit_16(surface, run.image, 1, di, 0);  // pitch 1, y 0: DI = di
        remove_wrap_guard();
    } else {
        call_without_arguments(runtime, SLOT_INSTALL_WRAP_GUARD, regs);
        regs.sregs[ES] = caller_registers().sregs[ES];  // the install's scratch, as cdecl allows
        call_runtime(runtime, SLOT_BLIT_16, CallArguments().far_pointer(surface).far_pointer(run.image).word(1).word(di).word(0),
                     regs);
        call_without_arguments(runtime, SLOT_REMOVE_WRAP_GUARD, regs);
    }
    memory_stop_write_log();
    uint32_t base = linear_address(surface);
    for (const WriteRecord& w : memory_write_log())
        if (w.address >= base && w.address < base + 65536) run.written.push_back({uint16_t(w.address - base), w.value});
    run.registers_after_store = after_store;
    return run;
}

struct StoreCase {
    const char* name;
    Bytes store;
    uint16_t di;
    Writes drawn;  // the store's own bytes that land (the marker follows them)
    bool dropped;
};

const Writes NOTHING = {};

// clang-format off
const StoreCase STORE_CASES[] = {
    {"word at FFFE fits",              {0xC7, 0x85, 0x00, 0x00, 0x11, 0x22},                   0xFFFE, {{0xFFFE, 0x11}, {0xFFFF, 0x22}}, false},
    {"word at FFFF is dropped",        {0xC7, 0x85, 0x00, 0x00, 0x11, 0x22},                   0xFFFF, NOTHING, true},
    {"word reaching FFFF by its displacement", {0xC7, 0x85, 0xFF, 0x00, 0x11, 0x22},           0xFF00, NOTHING, true},
    {"word wholly past the end wraps", {0xC7, 0x85, 0x20, 0x00, 0x11, 0x22},                   0xFFF0, {{0x0010, 0x11}, {0x0011, 0x22}}, false},
    {"dword short at FFFC fits",       {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFC, {{0xFFFC, 0x11}, {0xFFFD, 0x22}, {0xFFFE, 0x33}, {0xFFFF, 0x44}}, false},
    {"dword short at FFFD: three bytes would fit, all dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFFFD, NOTHING, true},
    {"dword short at FFFE is dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFE, NOTHING, true},
    {"dword short at FFFF is dropped", {0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44},       0xFFFF, NOTHING, true},
    {"dword short, negative displacement reaching FFFD", {0x66, 0xC7, 0x45, 0xFE, 0x11, 0x22, 0x33, 0x44}, 0xFFFF, NOTHING, true},
    {"dword short, displacement past the end", {0x66, 0xC7, 0x45, 0x01, 0x11, 0x22, 0x33, 0x44}, 0xFFFF, {{0x0000, 0x11}, {0x0001, 0x22}, {0x0002, 0x33}, {0x0003, 0x44}}, false},
    {"dword long at FFFD resumes 9 bytes on", {0x66, 0xC7, 0x85, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFFFD, NOTHING, true},
    {"dword long reaching FFFE by its displacement", {0x66, 0xC7, 0x85, 0xFE, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFF00, NOTHING, true},
    {"dword long wholly past the end wraps", {0x66, 0xC7, 0x85, 0x80, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFF90, {{0x0010, 0x11}, {0x0011, 0x22}, {0x0012, 0x33}, {0x0013, 0x44}}, false},
    {"byte short at FFFF never faults", {0xC6, 0x45, 0x00, 0x55},                              0xFFFF, {{0xFFFF, 0x55}}, false},
    {"byte long at FFFF never faults",  {0xC6, 0x85, 0xFF, 0xFF, 0x55},                        0x0000, {{0xFFFF, 0x55}}, false},
};
// clang-format on

// Both guards drop the same stores, resume at the same instruction and give
// the image the same registers and flags: DX = BX and ES = the image's CS
// after a drop, everything else as at the fault.
TEST_F(ZovrtGuard, DropsOnlyTheStoresThatStraddleTheSegmentEndAsTheHostGuardDoes) {
    for (const StoreCase& c : STORE_CASES) {
        SCOPED_TRACE(c.name);
        Bytes code = SET_KNOWN_FLAGS;
        code.insert(code.end(), c.store.begin(), c.store.end());
        code.insert(code.end(), PROBE_AND_MARKER.begin(), PROBE_AND_MARKER.end());
        Writes expected = c.drawn;
        expected.push_back({MARKER_OFFSET, MARKER});
        GuardedRun runs[2] = {run_under_guard(Side::host, code, c.di), run_under_guard(Side::runtime, code, c.di)};
        for (Side side : {Side::host, Side::runtime}) {
            SCOPED_TRACE(side_name(side));
            const GuardedRun& run = runs[int(side)];
            EXPECT_EQ(run.written, expected);
            const CpuState& regs = run.registers_after_store;
            EXPECT_EQ(regs.eflags & 0x0FD7, KNOWN_FLAGS | 0x0002u);
            EXPECT_EQ(reg16(regs, EDI), c.di);
            EXPECT_EQ(reg16(regs, EBX), 1);
            EXPECT_EQ(reg16(regs, EDX), c.dropped ? 1 : 0);  // BX after a drop; else the high word of 0 * 1
            EXPECT_EQ(regs.sregs[ES], c.dropped ? run.image.segment : 0x4321);
        }
        for (GeneralRegister r : {EAX, ECX, EDX, EBX, ESI, EDI})
            EXPECT_EQ(runs[1].registers_after_store.regs[r], runs[0].registers_after_store.regs[r]) << "register " << int(r);
        EXPECT_EQ(runs[1].registers_after_store.sregs[DS], runs[0].registers_after_store.sregs[DS]);
    }
}

// ---- Faults the guard refuses.

int stop_status = -1;
int stops = 0;
std::string stop_message;
void record_stop(int status, const char* message) {
    stop_status = status;
    stop_message = message;
    ++stops;
}

// The cleanup routine the program may set: int 61h, then a far return.
constexpr int CLEANUP_VECTOR = 0x61;
int cleanups = 0;
uint16_t cleanup_ds = 0;
far_ptr fault_vector_at_cleanup;
void cleanup_probe(CpuState& cpu) {
    ++cleanups;
    cleanup_ds = cpu.sregs[DS];
    fault_vector_at_cleanup = getvect(FAULT_VECTOR);
}

struct RefusedCase {
    const char* name;
    Bytes code;
    uint16_t di;
};

// Where the fault is: past the leading nops, or at the INT 0Dh (the frame
// then points after it).
uint16_t fault_ip_of(const Bytes& code) {
    if (code[0] == 0xCD) return 2;
    uint16_t ip = 0;
    while (code[ip] == 0x90) ++ip;
    return ip;
}

// clang-format off
const RefusedCase REFUSED_CASES[] = {
    {"a word read past FFFF",                 {0x90, 0x8B, 0x06, 0xFF, 0xFF},                   0x0000},  // mov ax,[FFFFh]
    {"a word store of another form",          {0x90, 0x90, 0xC7, 0x06, 0xFF, 0xFF, 0x11, 0x22}, 0x0000},  // mov word [FFFFh],2211h
    {"INT 0Dh before a word store that fits", {0xCD, 0x0D, 0xC7, 0x85, 0x00, 0x00, 0x11, 0x22}, 0x1000},
    {"INT 0Dh before a dword store that fits", {0xCD, 0x0D, 0x66, 0xC7, 0x45, 0x00, 0x11, 0x22, 0x33, 0x44}, 0xFFFC},
};
// clang-format on

// The image ends there and then with exit status 1, as under the host guard;
// the runtime's guard first puts vector 0Dh back and runs the program's
// cleanup routine with DS at the runtime's data.
TEST_F(ZovrtGuard, AnyOtherFaultEndsTheProgramWithStatusOne) {
    for (const RefusedCase& c : REFUSED_CASES) {
        SCOPED_TRACE(c.name);
        Bytes code = c.code;
        code.insert(code.end(), {0xC6, 0x06, 0x00, 0x80, MARKER});
        for (Side side : {Side::host, Side::runtime}) {
            SCOPED_TRACE(side_name(side));
            reset_test_machine();
            setvect(CLEANUP_VECTOR, native_handler_address(cleanup_probe));
            const far_ptr machine_fault_vector = getvect(FAULT_VECTOR);
            uint16_t runtime = load_runtime();
            far_ptr surface = farmalloc(65536);
            far_ptr image = load_into_far_heap(finish_image(code, 1, 1));
            far_ptr cleanup = load_into_far_heap({0xCD, CLEANUP_VECTOR, 0xCB});
            far_ptr cleanup_variable = runtime_variable(runtime, CLEANUP_OFFSET_WORD);
            poke(cleanup_variable, cleanup.offset);
            poke(cleanup_variable.segment, uint16_t(cleanup_variable.offset + 2), cleanup.segment);
            stop_status = -1;
            stops = cleanups = 0;
            stop_message.clear();
            machine_set_stop_hook(record_stop);
            testing::internal::CaptureStderr();
            CpuState regs = caller_registers();
            if (side == Side::host) {
                cpu_registers() = regs;
                install_wrap_guard();
                blit_16(surface, image, 1, c.di, 0);
            } else {
                call_without_arguments(runtime, SLOT_INSTALL_WRAP_GUARD, regs);
                call_runtime(runtime, SLOT_BLIT_16, CallArguments().far_pointer(surface).far_pointer(image).word(1).word(c.di).word(0),
                             regs);
            }
            machine_set_stop_hook(fail_on_stop);
            const std::string written = testing::internal::GetCapturedStderr();
            EXPECT_EQ(stops, 1);
            EXPECT_EQ(stop_status, 1);
            // The message names where the fault was: through the stop under the host
            // guard, through DOS (int 21h 40h to standard error) under the runtime's.
            char expected[64];
            std::snprintf(expected, sizeof expected, "segment wrap fault at %04X:%04X%s", image.segment,
                          fault_ip_of(c.code), side == Side::host ? "\n" : "\r\n");
            EXPECT_EQ(side == Side::host ? stop_message : written, expected);
            EXPECT_NE(peekb(surface.segment, MARKER_OFFSET), MARKER) << "the image went on";
            if (side == Side::runtime) {
                EXPECT_EQ(cleanups, 1);
                EXPECT_EQ(cleanup_ds, runtime);
                EXPECT_EQ(fault_vector_at_cleanup, machine_fault_vector);
                EXPECT_EQ(getvect(FAULT_VECTOR), machine_fault_vector);
            }
        }
    }
}

}  // namespace
