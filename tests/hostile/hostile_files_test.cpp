// Files that are not what the programs expect: huge sparse files, directories
// and FIFOs given as zovfile, palfile or iconfile. Each run ends promptly with
// its message and exit status 1; none waits on a FIFO or reads a huge file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "program_run.h"
#include "temp_directory.h"

namespace {

// The cast makes the shift 64 bits wide, as an int cannot hold the result. The low 32 bits of this
// length are zero, so a size cut to 32 bits would pass for an empty file here, and for a full
// 768-byte palfile at GIB_4 + 768.
constexpr int64_t GIB_4 = int64_t(1) << 32;
const std::string BIN = ZOV_BIN_DIR;

// A file of `length` bytes that takes no room on disk.
std::string sparse(const TempDirectory& dir, const std::string& name, int64_t length) {
    std::string path = (dir / name).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(ftruncate(fd, off_t(length)), 0);
    close(fd);
    return path;
}

// Nothing opens the FIFO for writing, so a blocking open for reading would hang until the alarm
// set by run_program_child ends the run with status 142.
std::string fifo(const TempDirectory& dir, const std::string& name) {
    std::string path = (dir / name).string();
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    return path;
}

std::string directory(const TempDirectory& dir, const std::string& name) {
    std::filesystem::create_directory(dir / name);
    return (dir / name).string();
}

// An image that draws nothing: far return, padding, an 8 x 8 trailer.
std::string small_image(const TempDirectory& dir) {
    // The palfile cases pass this file first, so that the run gets past the zovfile and it is the
    // palfile that is refused.
    return dir.file("ok.zov", {0xCB, 0x90, 0x90, 0x90, 8, 0, 8, 0});
}

// The prefix is the full path because run_program_child passes that as argv[0].
std::string perror_line(const std::string& program, int error) {
    return BIN + "/" + program + ": " + std::strerror(error) + "\n";
}

// The lambdas capture nothing, so they convert to the plain function pointer; the files are made
// when the loop calls it, not when the table is built.
struct FileCase {
    const char* what;
    const char* program;
    // Makes the files in dir and returns the arguments.
    std::vector<std::string> (*arguments)(const TempDirectory& dir);
    std::string out_ends;  // the last line(s) of standard output; @ stands for the first argument
    std::string err;       // "" or a perror line
};

TEST(HostileFiles, RefusedPromptlyWithTheirMessages) {
    // The zov rows make the file with the comma operator and pass its bare name, which resolves
    // because the child starts in that directory. Their heights follow from the lengths: 4 GiB /
    // 256 = 16777216 rows, the root of 1600000000 is 40000, and 256 * 8183 bytes at width 256 is
    // one row above 8182.
    const FileCase cases[] = {
        {"zovshow: 4 GiB zovfile", "zovshow", [](auto& d) { return std::vector<std::string>{sparse(d, "a.zov", GIB_4)}; },
         "zovfile too large: @\n", ""},
        {"zovshow: 4 GiB + 4 zovfile", "zovshow",
         [](auto& d) { return std::vector<std::string>{sparse(d, "a.zov", GIB_4 + 4)}; }, "zovfile too large: @\n", ""},
        {"zovshow: directory as zovfile", "zovshow", [](auto& d) { return std::vector<std::string>{directory(d, "a.zov")}; },
         "", perror_line("zovshow", EISDIR)},
        {"zovshow: FIFO as zovfile", "zovshow", [](auto& d) { return std::vector<std::string>{fifo(d, "a.zov")}; }, "",
         perror_line("zovshow", ESPIPE)},
        {"zovshow: FIFO as palfile", "zovshow",
         [](auto& d) { return std::vector<std::string>{small_image(d), fifo(d, "a.pal")}; }, "",
         perror_line("zovshow", ESPIPE)},
        {"zovshow: directory as palfile", "zovshow",
         [](auto& d) { return std::vector<std::string>{small_image(d), directory(d, "a.pal")}; }, "",
         perror_line("zovshow", EISDIR)},
        {"zovshow: palfile of 4 GiB + 768", "zovshow",
         [](auto& d) { return std::vector<std::string>{small_image(d), sparse(d, "a.pal", GIB_4 + 768)}; },
         "palfile must be 768 bytes\n", ""},
        {"zovtest: 4 GiB zovfile", "zovtest", [](auto& d) { return std::vector<std::string>{sparse(d, "a.zov", GIB_4)}; },
         "zovfile too large: @\n", ""},
        {"zovtest: directory", "zovtest", [](auto& d) { return std::vector<std::string>{directory(d, "a.zov")}; },
         "Could not open @\n", ""},
        {"zovtest: FIFO", "zovtest", [](auto& d) { return std::vector<std::string>{fifo(d, "a.zov")}; },
         "Could not open @\n", ""},
        {"zov: 4 GiB iconfile 256 wide", "zov",
         [](auto& d) { return std::vector<std::string>{"-W256", (sparse(d, "HUGE.ICN", GIB_4), "HUGE.ICN")}; },
         "HUGE.ICN\niconheight 16777216 is too large: at most 32766 rows fit a zovfile\n", ""},
        {"zov: 1.6 GB square iconfile", "zov",
         [](auto& d) { return std::vector<std::string>{(sparse(d, "SQ.ICN", int64_t(40000) * 40000), "SQ.ICN")}; },
         "SQ.ICN\niconheight 40000 is too large: at most 32766 rows fit a zovfile\n", ""},
        {"zov: planar icon one row too tall", "zov",
         [](auto& d) { return std::vector<std::string>{"-P4", "-W256", (sparse(d, "P.ICN", 256 * 8183), "P.ICN")}; },
         "P.ICN\niconheight 8183 is too large: at most 8182 rows fit a zovfile\n", ""},
        {"zov: FIFO is no iconfile", "zov", [](auto& d) { return std::vector<std::string>{(fifo(d, "F.ICN"), "F.ICN")}; },
         "file not found 'F.ICN'\n", ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        std::vector<std::string> args = c.arguments(dir);
        ProgramRun run = run_program_child(dir.path.string(), c.program, args);
        std::string out_ends = c.out_ends;
        // The path is known only now that the files exist. In the rows with @, args[0] is the
        // zovfile, not an option.
        if (size_t at = out_ends.find('@'); at != std::string::npos) out_ends.replace(at, 1, args[0]);
        // Only the end of standard output is compared, so an empty out_ends matches anything;
        // standard error must match whole.
        EXPECT_TRUE(run.out.ends_with(out_ends)) << run.out;
        EXPECT_EQ(run.err, c.err);
        // Status 127 would mean the program never started, 142 that it used up its 30 seconds.
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
