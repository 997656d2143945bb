// `cmake --install` (what `make install PREFIX=...` runs) into a temporary
// prefix: the programs, a manual page for each that man renders, the samples,
// the DOS runtime with ZOVTEST.COM, the README and the fonts' licence.
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "process_run.h"
#include "temp_directory.h"

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE = ZOV_SOURCE_DIR;

// Directories count as entries but are not entered, and the set makes comparisons independent of
// the listing order.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// One installation serves the whole suite, so a test that changed the prefix would disturb the
// others.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix = new TempDirectory;
        // --prefix overrides the prefix the build was configured with.
        ProcessRun run = run_process(ZOV_CMAKE, {"--install", ZOV_BUILD_DIR, "--prefix", prefix->path.string()},
                                     prefix->path);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    static void TearDownTestSuite() { delete prefix; }
    static TempDirectory* prefix;
};
TempDirectory* Installed::prefix = nullptr;

TEST_F(Installed, ProgramsSamplesAndReadme) {
    const fs::path& root = prefix->path;
    std::set<std::string> programs = names_in(root / "bin");
    for (const char* program : {"zov", "zovshow", "zovtest", "plandemo", "png2icn", "palconv", "zovinfo", "x86conform"}) {
        EXPECT_TRUE(programs.count(program)) << program;
        EXPECT_EQ(access((root / "bin" / program).c_str(), X_OK), 0) << program;
    }
    std::set<std::string> pages;
    // Built from what is installed, not from the list above, so an extra program without a page
    // fails too, as does a page without a program.
    for (const std::string& program : programs) pages.insert(program + ".1");
    EXPECT_EQ(names_in(root / "share/man/man1"), pages) << "one manual page per program";

    std::set<std::string> samples = names_in(SOURCE / "samples");
    // Keeps an empty or wrong samples directory from passing the comparisons below, which take
    // their names from it.
    EXPECT_TRUE(samples.count("ZOV.PAL"));
    std::set<std::string> shared = samples;
    // The dos directory lies beside the samples and shows up as one more name.
    shared.insert("dos");
    EXPECT_EQ(names_in(root / "share/zov"), shared);
    EXPECT_EQ(names_in(root / "share/zov/dos"),
              (std::set<std::string>{"README.md", "ZOVTEST.COM", "zovrt.asm", "zovrt.h", "zovtest.asm"}));
    EXPECT_EQ(read_whole_file(root / "share/zov/dos/zovrt.asm"), read_whole_file(SOURCE / "dosrt/zovrt.asm"));
    for (const std::string& sample : samples)
        EXPECT_EQ(read_whole_file(root / "share/zov" / sample), read_whole_file(SOURCE / "samples" / sample)) << sample;
    EXPECT_EQ(names_in(root / "share/doc/zov"), (std::set<std::string>{"README.md", "FONTS.md"}));
    EXPECT_EQ(read_whole_file(root / "share/doc/zov/README.md"), read_whole_file(SOURCE / "README.md"));
    // The fonts' README.md is installed under another name, as the project's own README.md already
    // has that one in the same directory.
    EXPECT_EQ(read_whole_file(root / "share/doc/zov/FONTS.md"),
              read_whole_file(SOURCE / "platform/bios/fonts/README.md"));

    // Starts the installed copy, not the one in the build directory.
    ProcessRun run = run_process((root / "bin/zov").string(), {"--version"}, root);
    EXPECT_EQ(run.out, "ZOV v1.30 1993-MAY-09\n");
    EXPECT_EQ(run.status, 0);
}

// Each page renders without a warning and names its program and the release.
TEST_F(Installed, ManRendersEveryPage) {
    std::string man = access("/usr/bin/man", X_OK) == 0 ? "/usr/bin/man" : "/bin/man";
    if (access(man.c_str(), X_OK) != 0) GTEST_SKIP() << "man is not installed";
    for (const auto& entry : fs::directory_iterator(prefix->path / "share/man/man1")) {
        std::string program = entry.path().stem().string();
        SCOPED_TRACE(program);
        // -l formats the given file instead of searching the manual path, --warnings sends
        // formatter complaints to standard error, and a fixed MANWIDTH keeps line breaks from
        // depending on the terminal.
        ProcessRun run = run_process(man, {"--warnings", "-l", entry.path().string()}, prefix->path,
                                     [] { setenv("MANWIDTH", "80", 1); });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The space after the name keeps zov from matching a page that names zovshow.
        EXPECT_NE(run.out.find("NAME\n       " + program + " "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("zov 1.30"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("1993-MAY-09"), std::string::npos) << run.out;
    }
}

}  // namespace
