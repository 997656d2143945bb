// Hostile images run by ZOVTEST and ZOVSHOW as a user runs them: each stops
// the program within a few seconds with a message naming what it did and
// exit status 1, also when it ends the program itself; Ctrl+C (SIGINT)
// during a guest loop takes the program's exit path.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_directory.h"

namespace {

// An image's bytes: the code, no-ops to a multiple of four, an 8 x 8 trailer.
std::vector<uint8_t> image(std::vector<uint8_t> code) {
    while (code.size() % 4 != 0) code.push_back(0x90);
    code.insert(code.end(), {8, 0, 8, 0});
    return code;
}

struct HostileImage {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // a regular expression for standard error
};

const std::string AT = " at [0-9A-F]{4}:";

const HostileImage HOSTILE_IMAGES[] = {
    {"jmp_self", image({0xEB, 0xFE}), "image did not return\n"},
    // mov ax,9000h / mov es,ax / L: mov cx,FFFFh / rep stosb / jmp L
    {"rep_stosb_loop", image({0xB8, 0x00, 0x90, 0x8E, 0xC0, 0xB9, 0xFF, 0xFF, 0xF3, 0xAA, 0xEB, 0xF9}),
     "image did not return\n"},
    // mov ah,0 / int 16h / jmp $: waits for a key that never comes
    {"int16_wait", image({0xB4, 0x00, 0xCD, 0x16, 0xEB, 0xFE}), "image did not return\n"},
    // xor ax,ax / mov ds,ax / mov ah,0 / jmp far [0:58h]: into the BIOS keyboard service, no INT
    {"int16_stub_jump", image({0x31, 0xC0, 0x8E, 0xD8, 0xB4, 0x00, 0xFF, 0x2E, 0x58, 0x00}), "image did not return\n"},
    // jmp far A000:0000: the cleared video window, 00 00 (add [bx+si],al) over and over
    {"vga_window_jump", image({0xEA, 0x00, 0x00, 0x00, 0xA0}), "image did not return\n"},
    // mov ax,5 / bound ax,cs:[000Ch] with bounds 0 and 1: fault, IRET, fault...
    {"bound_fault_loop",
     {0xB8, 0x05, 0x00, 0x2E, 0x62, 0x06, 0x0C, 0x00, 0x90, 0x90, 0x90, 0x90, 0x00, 0x00, 0x01, 0x00, 8, 0, 8, 0},
     "image did not return\n"},
    // mov ax,4C00h / int 21h: exit with status 0
    {"dos_exit_0", image({0xB8, 0x00, 0x4C, 0xCD, 0x21}), "image ended the program at [0-9A-F]{4}:0003\n"},
    // mov ah,0 / int 21h: terminate
    {"dos_terminate", image({0xB4, 0x00, 0xCD, 0x21}), "image ended the program at [0-9A-F]{4}:0002\n"},
    // int 23h: DOS's own Ctrl+C handler
    {"int23", image({0xCD, 0x23}), "image ended the program at [0-9A-F]{4}:0000\n"},
};

// Generous: a slow, loaded machine, a sanitizer build. The stop itself comes
// within about a second of guest time (under a second here, some seconds
// under the sanitizers for the video window).
constexpr double FEW_SECONDS = 60;

struct HostileRun {
    const char* program;
    const HostileImage* image;
};

class HostileImages : public testing::TestWithParam<HostileRun> {};

TEST_P(HostileImages, StopTheProgramWithTheirMessage) {
    const HostileRun& c = GetParam();
    TempDirectory dir;
    std::string zov = dir.file("hostile.zov", c.image->bytes);
    ProgramRun run = run_program_child(dir.path.string(), c.program, {zov}, unsigned(FEW_SECONDS));
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.image->message))) << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_LT(run.seconds, FEW_SECONDS);
}

std::vector<HostileRun> every_run() {
    std::vector<HostileRun> runs;
    for (const char* program : {"zovtest", "zovshow"})
        for (const HostileImage& image : HOSTILE_IMAGES) runs.push_back({program, &image});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileImages, testing::ValuesIn(every_run()),
                         [](const testing::TestParamInfo<HostileRun>& info) {
                             return std::string(info.param.program) + "_" + info.param.image->name;
                         });

// An image that waits for a key its whole budget long; the break comes first.
TEST(HostileImagesBreak, SigintDuringAGuestLoopEndsTheProgram) {
    for (const char* program : {"zovtest", "zovshow"}) {
        SCOPED_TRACE(program);
        TempDirectory dir;
        std::string zov = dir.file("wait.zov", image({0xB4, 0x00, 0xCD, 0x16, 0xEB, 0xFE}));
        ProgramRun run = run_program_child(dir.path.string(), program, {zov}, unsigned(FEW_SECONDS), true);
        EXPECT_TRUE(std::regex_search(run.err, std::regex("image stopped by a break" + AT))) << run.err;
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_LT(run.seconds, FEW_SECONDS);
    }
}

}  // namespace
