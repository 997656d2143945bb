// ZOVTEST.COM, the NASM build of ZOVTEST on the runtime, loaded as a DOS
// .COM program on the emulated PC with the manual clock and scripted keys,
// beside the C++ ZOVTEST run in-process on the same machine: the same
// messages, places, blits per second and ways out.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "bios.h"
#include "zovtest_cases.h"
#include "clock.h"
#include "com_program.h"
#include "cpu.h"
#include "dos.h"
#include "image_builder.h"
#include "keyboard_controller.h"
#include "machine.h"
#include "temp_directory.h"
#include "test_machine.h"
#include "wrap_guard.h"
#include "zovtest.h"

namespace {

const std::string ZOVTEST_COM = std::string(ZOV_BIN_DIR) + "/ZOVTEST.COM";
constexpr uint64_t PROGRAM_BUDGET = 50'000'000;  // ends a program that would never end
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t RELEASE = 0x80;
constexpr int PROBE_VECTOR = 0x60;

// The probe: INT 60h in the image records DI, moves the clock on and, after
// a given blit, types keys or sends SIGINT as the terminal does on Ctrl+C.
struct Probe {
    std::vector<uint16_t> di;
    uint32_t pit_per_blit = 0;
    size_t keys_after = 0;  // 0: never
    std::vector<uint8_t> keys = {SCAN_ENTER, SCAN_ENTER | RELEASE};
    bool sigint = false;
};
Probe probe;

void probe_handler(CpuState& cpu) {
    probe.di.push_back(reg16(cpu, EDI));
    clock_advance(probe.pit_per_blit);
    if (probe.di.size() != probe.keys_after) return;
    if (probe.sigint) std::raise(SIGINT);
    for (uint8_t code : probe.keys) keyboard_send(code);
}

// Four bytes (INT 60h and two nops, so the size stays a multiple of four) in
// front of an image's code: the probe runs at the start of every blit.
Bytes with_probe(const Bytes& image) {
    Bytes probed = {0xCD, PROBE_VECTOR, 0x90, 0x90};
    probed.insert(probed.end(), image.begin(), image.end());
    return probed;
}
Bytes probe_image(uint16_t height) { return finish_image({0xCD, PROBE_VECTOR}, 1, height); }

std::string dos_lines(const std::string& text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

struct ProgramResult {
    int status;
    std::string out, err;
    std::vector<uint16_t> di;
    far_ptr fault_vector;  // after the run
    uint8_t video_mode;
    bool ended_itself = true;
};

enum class Program { cpp, com };
const char* program_name(Program p) { return p == Program::cpp ? "zovtest" : "ZOVTEST.COM"; }

struct ZovtestComTest : testing::Test {
    TempDirectory dir;
    far_ptr machine_fault_vector;
    far_ptr dos_break_vector;

    void reset(uint64_t start_pit = 0) {
        reset_test_machine(start_pit);
        set_interrupt_vector(PROBE_VECTOR, native_handler_address(probe_handler));
        machine_fault_vector = getvect(FAULT_VECTOR);
        dos_break_vector = getvect(0x23);
        probe = {};
    }
    // One run from a machine just reset; keys and the probe are set up after reset.
    ProgramResult run(Program program, const std::vector<std::string>& args) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ProgramResult result{};
        if (program == Program::cpp) {
            std::vector<std::string> words = {"zovtest"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            result.status = run_program(zovtest_main, int(argv.size() - 1), argv.data());
        } else {
            std::string tail;
            for (const std::string& a : args) tail += " " + a;
            ComProgramRun com = run_com_program(ZOVTEST_COM, tail, PROGRAM_BUDGET);
            EXPECT_TRUE(com.loaded) << com.message;
            result.status = com.status;
            result.ended_itself = com.ended_itself;
            EXPECT_EQ(getvect(0x23), dos_break_vector) << "DOS puts vector 23h back";
        }
        std::fflush(stdout);
        result.out = testing::internal::GetCapturedStdout();
        result.err = testing::internal::GetCapturedStderr();
        result.di = probe.di;
        result.fault_vector = getvect(FAULT_VECTOR);
        result.video_mode = bios_video_mode();
        return result;
    }
    // The C++ run, then the .COM run from the same start, set up by prepare
    // after each reset; the .COM's lines end in CR LF.
    template <typename Prepare>
    void expect_same(const std::vector<std::string>& args, Prepare prepare, uint64_t start_pit = 0) {
        ProgramResult runs[2];
        for (Program program : {Program::cpp, Program::com}) {
            reset(start_pit);
            prepare();
            runs[int(program)] = run(program, args);
            SCOPED_TRACE(program_name(program));
            EXPECT_TRUE(runs[int(program)].ended_itself);
            EXPECT_EQ(runs[int(program)].fault_vector, machine_fault_vector);
            EXPECT_EQ(runs[int(program)].video_mode, 3);
        }
        const ProgramResult& cpp = runs[0];
        const ProgramResult& com = runs[1];
        EXPECT_EQ(com.out, dos_lines(cpp.out));
        EXPECT_EQ(com.err, dos_lines(cpp.err));
        EXPECT_EQ(com.status, cpp.status);
        EXPECT_EQ(com.di, cpp.di);
        last_cpp = cpp;
    }
    ProgramResult last_cpp;
};

Bytes planar_file() {
    Bytes image(PLANAR_PROLOGUE.begin(), PLANAR_PROLOGUE.end());
    image.resize(84, PADDING);
    return image;
}

struct MessageCase {
    const char* name;
    Bytes file;
    bool file_exists;
    const char* expected;  // %s: the path
};

// clang-format off
const MessageCase MESSAGE_CASES[] = {
    {"missing file",           {},                                false, "Could not open %s\n"},
    {"planar image",           planar_file(),                     true,  "Only non-planar zov's for this example, Please.\n"},
    {"planar first byte only", finish_image({0x8B, 0xC0}, 1, 1),  true,  "Only non-planar zov's for this example, Please.\n"},
    {"empty file",             {},                                true,  "not a zov file: %s\n"},
    {"10 bytes",               {0xCB, 0x90, 0x90, 0x90, 0x90, 0x90, 0x01, 0x00, 0x01, 0x00}, true, "not a zov file: %s\n"},
    {"65537 bytes",            Bytes(65537, 0xCB),                true,  "zovfile too large: %s\n"},
};
// clang-format on

TEST_F(ZovtestComTest, RefusesWithTheMessagesOfZovtest) {
    for (const MessageCase& c : MESSAGE_CASES) {
        SCOPED_TRACE(c.name);
        std::string path = c.file_exists ? dir.file("image.zov", c.file) : dir.missing("nosuch.zov");
        expect_same({path}, [] {});
        char expected[512];
        std::snprintf(expected, sizeof expected, c.expected, path.c_str());
        EXPECT_EQ(last_cpp.out, expected);
        EXPECT_EQ(last_cpp.status, 1);
        EXPECT_TRUE(last_cpp.di.empty());
    }
    SCOPED_TRACE("no argument");
    expect_same({}, [] {});
    EXPECT_EQ(last_cpp.out, "I need an .ZOV to test\n");
}

TEST_F(ZovtestComTest, AProgramWithoutRoomForTheBufferSaysSo) {
    reset();
    // The program's own 64 KB and a little more, not the 64 KB buffer above it.
    while (farcoreleft() > 0x18000) farmalloc(0x1000);
    ProgramResult com = run(Program::com, {dir.file("image.zov", probe_image(1))});
    EXPECT_EQ(com.out, "Could not allocate 64k buffer for zov\r\n");
    EXPECT_EQ(com.status, 1);
    EXPECT_EQ(com.fault_vector, machine_fault_vector);
}

// Heights 1, 200 (no room: row 0), 0 and 300 (200 - 300 wraps in 16 bits).
TEST_F(ZovtestComTest, DrawsAtTheSamePseudoRandomPlaces) {
    for (uint16_t height : {1, 200, 0, 300}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        std::string path = dir.file("image.zov", probe_image(height));
        expect_same({path, "ignored"}, [] { probe.keys_after = 5; });
        EXPECT_EQ(last_cpp.di.size(), 5u);
        EXPECT_EQ(last_cpp.out, "");
    }
}

TEST_F(ZovtestComTest, ReportsTheSameBlitsPerSecondUnderTheSameClock) {
    for (const RateCase& c : RATE_CASES) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("image.zov", probe_image(1));
        expect_same(
            {path},
            [&] {
                probe.pit_per_blit = c.pit_per_blit;
                uint64_t key_at = c.start_pit + 1000ull * c.pit_per_blit;
                keyboard_script({{key_at, SCAN_ENTER}, {key_at, SCAN_ENTER | RELEASE}});
            },
            c.start_pit);
        EXPECT_EQ(last_cpp.out, c.expected);
        EXPECT_EQ(last_cpp.status, 0);
        EXPECT_EQ(last_cpp.di.size(), 1000u);  // the pass that sees the key is not counted
    }
}

TEST_F(ZovtestComTest, AKeyAlreadyWaitingDrawsOnceAndStaysInTheBuffer) {
    std::string path = dir.file("image.zov", probe_image(1));
    expect_same({path}, [] { send_keys({SCAN_ENTER, SCAN_ENTER | RELEASE}); });
    EXPECT_EQ(last_cpp.di.size(), 1u);
    EXPECT_EQ(last_cpp.out, "");
    EXPECT_TRUE(bios_key_waiting());
}

// 64 x 300 pixels in doubleword stores: the rows spread over the whole
// window and stores straddle offset FFFFh; the guard drops them and both
// programs write the window alike, store for store.
TEST_F(ZovtestComTest, AnImageTallerThanTheScreenIsDrawnAllOverTheWindowAlike) {
    std::string path = dir.file("tall.zov", with_probe(icon_image(opaque_pixels(64, 300), 64, 300)));
    std::vector<WriteRecord> window_writes[2];
    for (Program program : {Program::cpp, Program::com}) {
        SCOPED_TRACE(program_name(program));
        reset();
        probe.keys_after = 40;
        memory_start_write_log();
        ProgramResult result = run(program, {path});
        memory_stop_write_log();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.di.size(), 40u);
        for (const WriteRecord& w : memory_write_log())
            if (w.address >= VGA_WINDOW_START && w.address < VGA_WINDOW_END) window_writes[int(program)].push_back(w);
    }
    ASSERT_EQ(window_writes[1].size(), window_writes[0].size());
    bool written[16] = {};
    for (size_t i = 0; i < window_writes[0].size(); ++i) {
        const WriteRecord& cpp = window_writes[0][i];
        const WriteRecord& com = window_writes[1][i];
        ASSERT_TRUE(com.address == cpp.address && com.value == cpp.value) << "write " << i;
        if (cpp.value != 0) written[(cpp.address - VGA_WINDOW_START) >> 12] = true;
    }
    for (int part = 0; part < 16; ++part) EXPECT_TRUE(written[part]) << "no pixel in 4K part " << part;
}

// A fault that is no image store: the guard puts vector 0Dh back, the
// program's cleanup puts text mode back, and the message ends the program.
TEST_F(ZovtestComTest, AFaultOtherThanAStoreEndsTheProgram) {
    reset();
    std::string path = dir.file("reads.zov", finish_image({0x90, 0x8B, 0x06, 0xFF, 0xFF}, 1, 1));  // mov ax,[FFFFh]
    ProgramResult com = run(Program::com, {path});
    EXPECT_TRUE(com.ended_itself);
    EXPECT_EQ(com.status, 1);
    EXPECT_EQ(com.out, "");
    EXPECT_TRUE(testing::internal::RE::FullMatch(com.err, "segment wrap fault at [0-9A-F]{4}:0001\r\n")) << com.err;
    EXPECT_EQ(com.fault_vector, machine_fault_vector);
    EXPECT_EQ(com.video_mode, 3);
}

// As zovtest ends through its exit list: status 1, no report, text mode and
// vector 0Dh back.
TEST_F(ZovtestComTest, ABreakEndsTheRunWithoutAReport) {
    for (const BreakCase& c : BREAK_CASES) {
        SCOPED_TRACE(c.name);
        reset();
        probe.pit_per_blit = 65536 * 20;  // long enough for a report, were there one
        probe.keys_after = 5;
        probe.sigint = c.sigint;
        probe.keys = c.keys;
        ProgramResult com = run(Program::com, {dir.file("image.zov", probe_image(1))});
        EXPECT_TRUE(com.ended_itself);
        EXPECT_EQ(com.status, 1);
        EXPECT_EQ(com.out, "");
        EXPECT_EQ(com.fault_vector, machine_fault_vector);
        EXPECT_EQ(com.video_mode, 3);
        EXPECT_LE(com.di.size(), 5 + c.keys.size());  // a scan byte comes in at each DOS call
    }
}

}  // namespace
