// The zovshow program itself: whole output lines on each stream and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "viewer_fixtures.h"

namespace {

struct ProgramRun {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProgramRun run_program_binary(const TempDirectory& dir, const std::string& args) {
    std::filesystem::path out = dir.path / "stdout", err = dir.path / "stderr";
    // The dummy video driver lets the program run without a display. The shell splits args at
    // spaces, and the two redirections keep the streams apart so each can be compared whole.
    std::string command = "SDL_VIDEODRIVER=dummy " ZOV_BIN_DIR "/zovshow " + args + " >" + out.string() + " 2>" + err.string();
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; -1 stands for an end other than a
    // normal exit.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(ZovshowProgram, UsageWithoutArguments) {
    TempDirectory dir;
    ProgramRun r = run_program_binary(dir, "");
    EXPECT_EQ(r.out, banner() +
                         "\nUsage: ZOVSHOW zovfile [palfile]\n\n"
                         "zovfile\t\t-\tfilename of zov precompiled image \n"
                         "[palfile]\t-\tan optional 768 byte palette file \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

TEST(ZovshowProgram, MissingZovfile) {
    TempDirectory dir;
    ProgramRun r = run_program_binary(dir, dir.missing("nothing.zov"));
    EXPECT_EQ(r.out, banner());
    // The message starts with the path the program was called by and goes to stderr, after the
    // banner has gone to stdout.
    EXPECT_EQ(r.err, ZOV_BIN_DIR "/zovshow: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ZovshowProgram, TooLargeImage) {
    TempDirectory dir;
    // One byte over 65536, the size ImageOf65536BytesLoadsWhole accepts. This refusal is reported
    // on stdout.
    std::string zov = dir.file("huge.zov", std::vector<uint8_t>(65537, 0xCB));
    ProgramRun r = run_program_binary(dir, zov);
    EXPECT_EQ(r.out, banner() + "zovfile too large: " + zov + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
