// ZOVTEST in-process on a headless machine with the manual clock and a
// scripted keyboard: its messages, its positions, its report and its ways out.
#include "zovtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bios.h"
#include "zovtest_cases.h"
#include "clock.h"
#include "code_generator.h"
#include "cpu.h"
#include "display.h"
#include "dos.h"
#include "image_builder.h"
#include "keyboard_controller.h"
#include "machine.h"
#include "temp_directory.h"
#include "wrap_guard.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t SCAN_ENTER = 0x1C;
// A key's release code is its press code with bit 7 set: Enter goes down as 1Ch and comes up as
// 9Ch.
constexpr uint8_t RELEASE = 0x80;
constexpr int PROBE_VECTOR = 0x60;

// The probe image: INT 60h, then the far return; the handler below sees each
// blit's registers, moves the clock on, and after a given blit types keys
// (Enter unless told) or sends SIGINT as the terminal does on Ctrl+C.
struct Probe {
    std::vector<uint16_t> di;
    // Zero leaves the clock where it is during a blit.
    uint32_t pit_per_blit = 0;
    // Counts from 1 and is matched by equality, so the keys or the signal are sent during one blit
    // only; 0 would never match, as the blit is recorded before the comparison.
    size_t key_after = 1;
    std::vector<uint8_t> keys = {SCAN_ENTER, SCAN_ENTER | RELEASE};
    bool sigint = false;
};
// Global because the handler is installed as a plain function and has no other way to reach the
// test's settings.
Probe probe;

void probe_handler(CpuState& cpu) {
    // Recorded first, so that size() already includes the blit in progress when it is compared
    // with key_after.
    probe.di.push_back(reg16(cpu, EDI));
    clock_advance(probe.pit_per_blit);
    if (probe.di.size() != probe.key_after) return;
    // raise returns only after a signal handler has run, so any break is already noted by the time
    // the keys below are sent and the image returns.
    if (probe.sigint) std::raise(SIGINT);
    for (uint8_t code : probe.keys) keyboard_send(code);
}

// CDh is the INT opcode and the vector its operand byte. The image claims a width of 1 but stores
// no pixel; only the height matters, as it limits the rows the program may choose.
Bytes probe_image(uint16_t height) { return finish_image({0xCD, PROBE_VECTOR}, 1, height); }

struct ProgramRun {
    int status;
    std::string output;
};

struct ZovtestTest : testing::Test {
    TempDirectory dir;
    far_ptr bios_fault_vector;

    void SetUp() override { reset({.manual_clock = true, .headless = true}); }
    // Also called inside tests that loop over cases, so that each case starts from the same
    // machine. It puts the probe back to its defaults, so a test must change probe fields after
    // this call, not before.
    void reset(const MachineOptions& options) {
        machine_reset(options);
        setvect(PROBE_VECTOR, native_handler_address(probe_handler));
        // Read before the program can install its own handler; this is the value the vector must
        // have again after the run.
        bios_fault_vector = getvect(FAULT_VECTOR);
        probe = {};
    }
    // Takes the strings by value because argv points into their writable storage, which has to
    // last until the program returns.
    ProgramRun run(std::vector<std::string> args) {
        std::vector<char*> argv;
        std::string program = "zovtest";
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        // The closing null pointer is not counted, so run({}) passes an argc of 1: the program
        // name alone.
        int status = run_program(zovtest_main, int(argv.size() - 1), argv.data());
        // Pushes out text still in the stdio buffer while standard output is being captured.
        std::fflush(stdout);
        return {status, testing::internal::GetCapturedStdout()};
    }
    void expect_vector_restored_in_text_mode() {
        EXPECT_EQ(getvect(FAULT_VECTOR), bios_fault_vector);
        // Mode 3 is the 80 x 25 colour text mode.
        EXPECT_EQ(bios_video_mode(), 3);
    }
};

struct MessageCase {
    const char* name;
    Bytes file;            // written as image.zov when file_exists
    bool file_exists;
    const char* expected;  // %s is the path
};

// The planar prologue filled up to 84 bytes, a multiple of four. No trailer is written, yet the
// planar message is expected, so the prologue has to be recognised before the shape could be
// refused.
Bytes planar_file() {
    Bytes image(PLANAR_PROLOGUE.begin(), PLANAR_PROLOGUE.end());
    image.resize(84, PADDING);
    return image;
}

// clang-format off
const MessageCase MESSAGE_CASES[] = {
    {"missing file",          {},                             false, "Could not open %s\n"},
    {"planar image",          planar_file(),                  true,  "Only non-planar zov's for this example, Please.\n"},
    {"planar first byte only", finish_image({0x8B, 0xC0}, 1, 1), true, "Only non-planar zov's for this example, Please.\n"},
    {"empty file",            {},                             true,  "not a zov file: %s\n"},
    {"4 bytes",               {0xCB, 0x90, 0x01, 0x00},       true,  "not a zov file: %s\n"},
    {"10 bytes",              {0xCB, 0x90, 0x90, 0x90, 0x90, 0x90, 0x01, 0x00, 0x01, 0x00}, true, "not a zov file: %s\n"},
    {"65537 bytes",           Bytes(65537, 0xCB),             true,  "zovfile too large: %s\n"},
    {"65540 bytes",           Bytes(65540, 0xCB),             true,  "zovfile too large: %s\n"},
};
// clang-format on

TEST_F(ZovtestTest, RefusesWithItsMessagesBeforeDrawing) {
    // The sizes around the limit show the order of the checks: 65537 is no multiple of four and
    // 65540 is one, yet both must be called too large, whereas 10 bytes is refused as no zov file.
    for (const MessageCase& c : MESSAGE_CASES) {
        SCOPED_TRACE(c.name);
        reset({.manual_clock = true, .headless = true});
        std::string path = c.file_exists ? dir.file("image.zov", c.file) : (dir / "nosuch.zov").string();
        ProgramRun result = run({path});
        char expected[512];
        // Messages without a %s simply ignore the path, as printf formatting allows surplus
        // arguments.
        std::snprintf(expected, sizeof expected, c.expected, path.c_str());
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(probe.di.empty());
        expect_vector_restored_in_text_mode();
    }
}

TEST_F(ZovtestTest, NoArgumentAsksForAnImage) {
    ProgramRun result = run({});
    EXPECT_EQ(result.output, "I need an .ZOV to test\n");
    EXPECT_EQ(result.status, 1);
    expect_vector_restored_in_text_mode();
}

TEST_F(ZovtestTest, TooLargeFileIsNeverWrittenPastTheBuffer) {
    // The buffer is the first far-heap block; the bytes behind it must stay as they are.
    far_ptr probe_block = farmalloc(65536);
    // Freed again so that the program's own allocation gets the same place.
    farfree(probe_block);
    uint32_t behind = linear_address(probe_block) + 65536;
    // 70000 bytes are 4464 more than the buffer holds. The filler is not zero, so a spill would
    // show in the bytes checked below, which are zero on the fresh machine.
    ProgramRun result = run({dir.file("big.zov", Bytes(70000, 0xEE))});
    EXPECT_EQ(result.status, 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(mem_read8(behind + i), 0) << "byte " << i << " behind the buffer";
}

TEST_F(ZovtestTest, NoFarMemoryForTheBuffer) {
    // Uses up the far heap until no 64K block is left. The image itself is valid, so only the
    // allocation can cause the refusal.
    while (!is_null(farmalloc(65536))) {
    }
    ProgramRun result = run({dir.file("image.zov", probe_image(1))});
    EXPECT_EQ(result.output, "Could not allocate 64k buffer for zov\n");
    EXPECT_EQ(result.status, 1);
    expect_vector_restored_in_text_mode();
}

TEST_F(ZovtestTest, OnlyTheFirstArgumentCounts) {
    probe.key_after = 1;
    // The second name does not exist, so an attempt to open it would show up as a message. The
    // single blit is the one that sees the key, so none is counted and the output stays empty.
    ProgramRun result = run({dir.file("image.zov", probe_image(1)), "nosuch.zov", "-x"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(probe.di.size(), 1u);
}

TEST_F(ZovtestTest, AcceptsAFileOfExactly64K) {
    Bytes image = probe_image(1);
    Bytes file(65536, PADDING);
    // The last four bytes of an image are its trailer, width then height. The code goes to the
    // front and the trailer to the very end of the 65536 bytes, with padding between them.
    std::copy(image.begin(), image.end() - 4, file.begin());
    std::copy(image.end() - 4, image.end(), file.end() - 4);
    probe.key_after = 1;
    ProgramRun result = run({dir.file("full.zov", file)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(probe.di.size(), 1u);
}

// Rows and columns of the first passes come from the unseeded generator:
// 346, 130, 10982, 1090, 11656, 7117, 17595, 6415, 22948, 31126.
struct PositionCase {
    uint16_t height;
    // The numbers are used in pairs, row first: y = room * n / 32768 with room = 200 - height, and
    // x = 320 * n / 32768. For height 1, 199 * 346 / 32768 = 2 and 320 * 130 / 32768 = 1. For
    // height 300 the room wraps to 65436, so y = 690, and 690 * 320 + 1 = 220801 is 24193 modulo
    // 65536.
    std::vector<uint16_t> di;  // y * 320 + x, modulo 65536
};
// clang-format off
const PositionCase POSITION_CASES[] = {
    {1,   {2 * 320 + 1, 66 * 320 + 10, 70 * 320 + 69, 106 * 320 + 62, 139 * 320 + 303}},
    {200, {1, 10, 69, 62, 303}},                                           // no room: row 0 always
    {0,   {2 * 320 + 1, 67 * 320 + 10, 71 * 320 + 69, 107 * 320 + 62, 140 * 320 + 303}},
    {300, {24193, 5258, 42821, 36926, 49775}},                             // 200 - 300 wraps: rows up to 65433
};
// clang-format on

TEST_F(ZovtestTest, DrawsAtTheSamePseudoRandomPlacesEveryRun) {
    for (const PositionCase& c : POSITION_CASES) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        reset({.manual_clock = true, .headless = true});
        // The key comes during the last expected blit, so comparing the whole lists also checks
        // that the loop stops there.
        probe.key_after = c.di.size();
        run({dir.file("image.zov", probe_image(c.height))});
        EXPECT_EQ(probe.di, c.di);
    }
}

TEST_F(ZovtestTest, ReportsBlitsPerSecondOfTheCountedBlits) {
    for (const RateCase& c : RATE_CASES) {
        SCOPED_TRACE(c.name);
        reset({.manual_clock = true, .start_pit = c.start_pit, .headless = true});
        probe.pit_per_blit = c.pit_per_blit;
        probe.key_after = 1000;  // the pass that sees the key is not counted: 999 blits
        ProgramRun result = run({dir.file("image.zov", probe_image(1))});
        EXPECT_EQ(result.output, c.expected);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(probe.di.size(), 1000u);
        // The title carries the file name without its directory, although the program was given
        // the full path.
        EXPECT_EQ(display_title(), "ZOVTEST - image.zov");
        expect_vector_restored_in_text_mode();
    }
}

TEST_F(ZovtestTest, ElapsedSecondsCountWholeSecondsAcrossMidnight) {
    // The BIOS clock ticks about 18.2 times a second, so 18 ticks are just short of a second and
    // 19 are just past it.
    EXPECT_EQ(elapsed_seconds(0, 18), 0);
    EXPECT_EQ(elapsed_seconds(0, 19), 1);
    EXPECT_EQ(elapsed_seconds(100, 282), 10);
    // The tick count starts again at midnight: 10 ticks before it and 9 after it make 19, one
    // whole second.
    EXPECT_EQ(elapsed_seconds(TICKS_PER_DAY - 10, 9), 1);
    EXPECT_EQ(elapsed_seconds(TICKS_PER_DAY - 1, 0), 0);
}

TEST_F(ZovtestTest, AKeyAlreadyWaitingDrawsOnceAndStaysInTheBuffer) {
    keyboard_script({{0, SCAN_ENTER}, {0, SCAN_ENTER | RELEASE}});
    // The handler must send nothing here, or the key found in the buffer at the end could be the
    // probe's own.
    probe.keys = {};
    ProgramRun result = run({dir.file("image.zov", probe_image(1))});
    EXPECT_EQ(probe.di.size(), 1u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    // The loop only looks whether a key is there and does not take it out. One blit is still
    // drawn, as the key is tested after drawing.
    EXPECT_TRUE(bios_key_waiting());
    expect_vector_restored_in_text_mode();
}

struct SampleCase {
    const char* file;
    int width, height;
    int16_t instruction_size;
};
const SampleCase SAMPLE_CASES[] = {
    {"BALL.ICN", 32, 32, 32}, {"SHIP.ICN", 48, 24, 16}, {"PANEL.ICN", 160, 100, 32}, {"RING.ICN", 64, 64, 8},
};

Bytes read_sample(const char* name) {
    // A sample that cannot be opened gives no bytes, which the size assertion in the test then
    // reports.
    std::ifstream in(fs::path(ZOV_SOURCE_DIR) / "samples" / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each compiled sample is drawn until the key comes, and a report follows;
// its first blit wrote exactly the icon's opaque pixels, row by row, at the
// first random place.
TEST_F(ZovtestTest, DrawsEveryCompiledSampleUntilAKeyAndReports) {
    for (const SampleCase& c : SAMPLE_CASES) {
        SCOPED_TRACE(testing::Message() << c.file << ", " << c.instruction_size << "-bit stores");
        // Compiled samples do not call the probe, so the clock has to advance by itself at the
        // service points for the key to fall due and seconds to pass.
        reset({.manual_clock = true, .pit_per_service_point = 20000, .headless = true});
        Bytes pixels = read_sample(c.file);
        ASSERT_EQ(pixels.size(), size_t(c.width * c.height));
        Bytes image(MAX_IMAGE_SIZE);
        // The compiler is given a writable copy; the untouched pixels serve below to work out what
        // should be drawn.
        Bytes work = pixels;
        int64_t size = compile_icon(image.data(), work.data(), c.width, c.height, 0, 1, c.instruction_size);
        // The returned size can exceed the buffer for an icon too large, so it is checked before
        // the image is cut to it.
        ASSERT_LE(size, int64_t(MAX_IMAGE_SIZE));
        image.resize(size_t(size));
        // Two seconds of PIT time let whole seconds pass, which the report needs.
        keyboard_script({{2 * PIT_HZ, SCAN_ENTER}, {2 * PIT_HZ, SCAN_ENTER | RELEASE}});

        memory_start_write_log();
        ProgramRun result = run({dir.file("sample.zov", image)});
        memory_stop_write_log();
        EXPECT_THAT(result.output, testing::MatchesRegex("[1-9][0-9]* blits / second\n"));
        EXPECT_EQ(result.status, 0);

        // The position formula with the generator's first two numbers. For a height of 32, 168 *
        // 346 / 32768 = 1, and the column is 1 as well; the other samples' heights also give row
        // 1.
        uint32_t y = uint32_t(200 - c.height) * 346 / 32768, x = 320 * 130 / 32768;
        std::vector<std::pair<uint32_t, uint8_t>> expected, drawn;
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                if (uint8_t p = pixels[size_t(r * c.width + col)]; p != 0)
                    expected.push_back({VGA_WINDOW_START + (y + r) * 320 + x + col, p});
        // Only the first nonzero window bytes are kept, as many as the icon has opaque pixels, so
        // later blits do not count. Zeros are left out because opaque pixels are never zero. Order
        // matters in the comparison.
        for (const WriteRecord& w : memory_write_log())
            if (w.address >= VGA_WINDOW_START && w.address < VGA_WINDOW_END && w.value != 0 && drawn.size() < expected.size())
                drawn.push_back({w.address, w.value});
        EXPECT_EQ(drawn, expected);
    }
}

// What the exit list left behind, written when the process ends.
far_ptr fault_vector_before_run;
// Functions given to atexit run in reverse order, so this one, registered before the program
// starts, reports after those the program registers. It takes no arguments, hence the global
// holding the expected vector.
void print_state_at_exit() {
    std::fprintf(stderr, "mode %d, vector 0Dh %s\n", bios_video_mode(),
                 getvect(FAULT_VECTOR) == fault_vector_before_run ? "restored" : "not restored");
}

TEST_F(ZovtestTest, ABreakEndsTheRunThroughTheExitListWithoutAReport) {
    for (const BreakCase& c : BREAK_CASES) {
        SCOPED_TRACE(c.name);
        reset({.manual_clock = true, .headless = true});
        // One BIOS tick is 65536 PIT counts, so each blit takes 20 ticks, over a second.
        probe.pit_per_blit = 65536 * 20;  // long enough for a report, were there one
        probe.key_after = 5;
        probe.sigint = c.sigint;
        probe.keys = c.keys;
        fault_vector_before_run = bios_fault_vector;
        std::string path = dir.file("image.zov", probe_image(1));
        // The exit is tested in a child process. If the program returned instead, _Exit would give
        // status 0 and skip the atexit functions, failing both the status and the anchored
        // pattern.
        EXPECT_EXIT(
            {
                std::atexit(print_state_at_exit);
                run({path});
                std::fprintf(stderr, "returned\n");
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), "^mode 3, vector 0Dh restored\n$");
    }
}

std::string stop_message;
// Appends, so that several stops in one run all appear in the failure text.
void record_stop(int, const char* message) { stop_message += message; }

// An image of 64 x 300 pixels in doubleword stores: 200 - 300 wraps, the
// rows spread over the whole window, and stores straddle offset FFFFh.
TEST_F(ZovtestTest, AnImageTallerThanTheScreenIsDrawnAllOverTheWindow) {
    reset({.manual_clock = true, .pit_per_service_point = 10000, .headless = true});
    // About two and a half seconds at the PIT's 1.19 MHz, time for many blits at different places.
    keyboard_script({{3'000'000, SCAN_ENTER}, {3'000'000, SCAN_ENTER | RELEASE}});
    machine_set_stop_hook(record_stop);
    memory_start_write_log();
    ProgramRun result = run({dir.file("tall.zov", icon_image(opaque_pixels(64, 300), 64, 300))});
    memory_stop_write_log();
    // The hook is taken out before the checks, so that it does not stay in place for later tests.
    machine_set_stop_hook(nullptr);

    EXPECT_EQ(stop_message, "");
    EXPECT_EQ(result.status, 0);
    expect_vector_restored_in_text_mode();
    // One flag for each 4K of the 64K window: the offset shifted right by 12 gives the part, so
    // offset 1FFFh falls in part 1.
    bool written[16] = {};
    for (const WriteRecord& w : memory_write_log())
        if (w.address >= VGA_WINDOW_START && w.address < VGA_WINDOW_END && w.value != 0)
            written[(w.address - VGA_WINDOW_START) >> 12] = true;
    for (int part = 0; part < 16; ++part) EXPECT_TRUE(written[part]) << "no pixel in 4K part " << part << " of the window";
}

// A fault that is no image store ends the process: status 1, the message on
// standard error, text mode and vector 0Dh back from the exit list.
TEST_F(ZovtestTest, AFaultOtherThanAStoreEndsTheProgram) {
    // The NOP moves the faulting instruction to offset 1, which the expected message shows as
    // :0001. The word read at FFFFh has its second byte beyond the end of the segment.
    std::string path = dir.file("reads.zov", finish_image({0x90, 0x8B, 0x06, 0xFF, 0xFF}, 1, 1));  // mov ax,[FFFFh]
    fault_vector_before_run = bios_fault_vector;
    EXPECT_EXIT(
        {
            std::atexit(print_state_at_exit);
            run({path});
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "^segment wrap fault at [0-9A-F]{4}:0001\nmode 3, vector 0Dh restored\n$");
}

// The program itself, as the user starts it.
TEST(ZovtestProgram, ExitStatusAndMessageOfTheBinary) {
    // SDL's dummy driver needs no display. Standard error is merged into the pipe, so unexpected
    // text there would also break the exact comparison.
    std::string command = std::string("SDL_VIDEODRIVER=dummy ") + ZOV_BIN_DIR + "/zovtest 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pclose(pipe);
    EXPECT_EQ(output, "I need an .ZOV to test\n");
    // pclose returns a wait status, not the exit code; the code in it is meaningful only if the
    // process exited normally.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
