// --help, -h, /? and --version of every program, run as real processes.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>

#include "process_run.h"
#include "temp_directory.h"

namespace {

const std::string BIN = ZOV_BIN_DIR;
const std::string RELEASE = " v1.30 1993-MAY-09";

std::string first_line_with_text(const std::string& text) {
    size_t start = text.find_first_not_of('\n');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find('\n', start) - start);
}

struct AnswerCase {
    const char* program;
    std::vector<std::string> args;
    std::string first_line;  // of standard output; nothing goes to standard error
    int status;
};

TEST(HelpAndVersion, EveryProgramAnswersTheSameWay) {
    const AnswerCase cases[] = {
        {"zov", {"--help"}, "Usage: ZOV iconspec [options] ", 0},
        {"zov", {"-h"}, "Usage: ZOV iconspec [options] ", 0},
        {"zov", {"/?"}, "Usage: ZOV iconspec [options] ", 0},
        {"zov", {"--version"}, "ZOV" + RELEASE, 0},
        {"zov", {"-W16", "--help"}, "Usage: ZOV iconspec [options] ", 0},
        {"zovshow", {"--help"}, "Usage: ZOVSHOW zovfile [palfile]", 0},
        {"zovshow", {"-h"}, "Usage: ZOVSHOW zovfile [palfile]", 0},
        {"zovshow", {"/?"}, "Usage: ZOVSHOW zovfile [palfile]", 0},
        {"zovshow", {"--version"}, "ZOVSHOW" + RELEASE, 0},
        {"zovtest", {"--help"}, "Usage: ZOVTEST zovfile", 0},
        {"zovtest", {"-h"}, "Usage: ZOVTEST zovfile", 0},
        {"zovtest", {"/?"}, "Usage: ZOVTEST zovfile", 0},
        {"zovtest", {"--version"}, "ZOVTEST" + RELEASE, 0},
        {"plandemo", {"--help"}, "Usage: PLANDEMO [mode]", 0},
        {"plandemo", {"-h"}, "Usage: PLANDEMO [mode]", 0},
        {"plandemo", {"/?"}, "Usage: PLANDEMO [mode]", 0},
        {"plandemo", {"--version"}, "PLANDEMO" + RELEASE, 0},
        {"x86conform", {"--help"}, "Usage: X86CONFORM directory...", 0},
        {"x86conform", {"-h"}, "Usage: X86CONFORM directory...", 0},
        {"x86conform", {"/?"}, "Usage: X86CONFORM directory...", 0},
        {"x86conform", {"--version"}, "X86CONFORM" + RELEASE, 0},
        // After "--" the words are names, as they were.
        {"zov", {"--", "-h"}, "ZOV" + RELEASE + " sprite compiler: icons into precompiled 256-colour VGA images", 1},
    };
    TempDirectory dir;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
        ProcessRun run = run_process(BIN + "/" + c.program, c.args, dir.path);
        EXPECT_EQ(first_line_with_text(run.out), c.first_line);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0 && c.args.back() != "--version") {
            EXPECT_NE(run.out.find("--version"), std::string::npos) << "the help names the common options";
        }
    }
}

// An answer that cannot be written is not a success.
TEST(HelpAndVersion, OutputThatCannotBeWrittenFails) {
    TempDirectory dir;
    for (const char* argument : {"--help", "--version"}) {
        ProcessRun run = run_process(BIN + "/zov", {argument}, dir.path, [] {
            int full = open("/dev/full", O_WRONLY);
            if (full >= 0) dup2(full, 1);
        });
        EXPECT_EQ(run.status, 1) << argument;
    }
}

}  // namespace
