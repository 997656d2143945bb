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

struct ProgramAnswers {
    const char* program;
    std::string usage_start;  // how the help begins, up to the end of its usage line
    std::string name;         // the first word of the version line
};

// Each program: the three words for help and --version, answered on standard
// output with status 0 and nothing on standard error.
TEST(HelpAndVersion, EveryProgramAnswersTheSameWay) {
    const ProgramAnswers programs[] = {
        {"zov", "\nUsage: ZOV iconspec [options] \n", "ZOV"},
        {"zovshow", "\nUsage: ZOVSHOW zovfile [palfile]\n", "ZOVSHOW"},
        {"zovtest", "Usage: ZOVTEST zovfile\n", "ZOVTEST"},
        {"plandemo", "Usage: PLANDEMO [mode]\n", "PLANDEMO"},
        {"x86conform", "Usage: X86CONFORM directory...\n", "X86CONFORM"},
        {"png2icn", "Usage: png2icn IN.png [-o OUT.ICN] [-p OUT.PAL] [-M n] [--palette-format vga|vga8|jasc|gpl]\n",
         "PNG2ICN"},
        {"palconv", "Usage: palconv IN OUT [--from vga|vga8|jasc|gpl|pcx] [--to vga|vga8|jasc|gpl]\n", "PALCONV"},
        {"zovinfo",
         "Usage: zovinfo FILE.ZOV... [--disasm] [--png OUT.png [--pal FILE]] "
         "[--estimate [--x N] [--write-clocks N]]\n",
         "ZOVINFO"},
    };
    TempDirectory dir;
    for (const ProgramAnswers& p : programs) {
        for (const char* argument : {"--help", "-h", "/?", "--version"}) {
            SCOPED_TRACE(std::string(p.program) + " " + argument);
            bool version = std::string(argument) == "--version";
            ProcessRun run = run_process(BIN + "/" + p.program, {argument}, dir.path);
            if (version) EXPECT_EQ(run.out, p.name + RELEASE + "\n") << "the version line and nothing else";
            else EXPECT_EQ(run.out.substr(0, p.usage_start.size()), p.usage_start);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            if (!version) {
                EXPECT_NE(run.out.find("--version"), std::string::npos) << "the help names the common options";
            }
        }
    }
}

// The words count wherever they stand before "--"; after it they are names.
TEST(HelpAndVersion, OnlyBeforeTheEndOfOptions) {
    TempDirectory dir;
    ProcessRun run = run_process(BIN + "/zov", {"-W16", "--help"}, dir.path);
    EXPECT_EQ(first_line_with_text(run.out), "Usage: ZOV iconspec [options] ");
    EXPECT_EQ(run.status, 0);
    run = run_process(BIN + "/zov", {"--", "-h"}, dir.path);
    EXPECT_EQ(first_line_with_text(run.out),
              "ZOV" + RELEASE + " sprite compiler: icons into precompiled 256-colour VGA images");
    EXPECT_EQ(run.out.find("Usage"), std::string::npos);
    EXPECT_EQ(run.status, 1);  // no file -h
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
