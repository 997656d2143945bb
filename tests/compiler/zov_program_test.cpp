// ZOV run as a real process in a temporary directory: whole output lines,
// the perror lines on standard error, exit statuses and the files written.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>

#include "code_generator.h"
#include "image_format.h"
#include "process_run.h"
#include "temp_directory.h"

namespace {

const std::string ZOV = std::string(ZOV_BIN_DIR) + "/zov";
const std::string BANNER = "\nZOV v1.30 1993-MAY-09 sprite compiler: icons into precompiled 256-colour VGA images\n";
const std::string USAGE =
    "\n"
    "Usage: ZOV iconspec [options] \n"
    "\n"
    "iconspec - specification of file(s) to be precompiled \n"
    "[options]:\n"
    "-In      - instruction size of 8,16,32 bit (default=32) \n"
    "-Mn      - mask value of 0-255 (default=0) \n"
    "-Pn      - plane mode of 1 or 4 (default=1) \n"
    "-Wn      - width of icon 1-256 (default=squareroot of iconfile size)\n"
    "\n"
    "If -Wn is specified then it must divide evenly into iconfile size\n"
    "-P4 zov's must use video memory A0000-AFFFF as destination address \n";

using ZovRun = ProcessRun;

// Runs zov with args in dir; before_exec runs in the child (limits, user).
ZovRun run_zov(const TempDirectory& dir, const std::vector<std::string>& args,
               const std::function<void()>& before_exec = {}) {
    return run_process(ZOV, args, dir.path, before_exec);
}

// The line perror writes: the program's name, a colon, the text for the error number. The name is
// the path the process was started by, which is why ZOV leads it.
std::string perror_line(int error) { return ZOV + ": " + std::strerror(error) + "\n"; }

std::string bytes(size_t count, char value = 1) { return std::string(count, value); }

std::string random_bytes(size_t count, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same in
    // every run and a failure can be repeated. Values of 0, the default mask, are among those it
    // can yield.
    std::mt19937 generator(seed);
    std::string text(count, '\0');
    for (char& c : text) c = char(generator() % 256);
    return text;
}

// What compile_icon makes of these pixels, to compare with a written file.
std::string compiled(std::string pixels, long width, long height, int16_t planes = 1, int16_t isize = 32) {
    // pixels comes by value because compile_icon takes a pointer to writable bytes. The buffer has
    // the largest size an image may have; the mask is 0, as in a ZOV run without -M.
    std::vector<uint8_t> output(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(output.data(), reinterpret_cast<uint8_t*>(pixels.data()), width, height, 0,
                                planes, isize);
    return std::string(reinterpret_cast<char*>(output.data()), size_t(size));
}

struct ProgramCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::vector<std::string> args;
    std::string out;     // after the banner
    std::string err;     // "" or perror lines
    int status;
    std::vector<std::string> written;  // .ZOV files that must exist afterwards
};

// perror with error number 0: what ZOV writes when it stops over the shape of an iconfile, where
// no system call has failed.
const std::string NOT_AN_ERROR = perror_line(0);

// Cases worth a calculation: 65537, 65540 and 65568 would become 1, 4 and 32 if cut to 16 bits,
// all valid, so they prove that the range is checked on the whole number. 300 lies between 17 * 17
// = 289 and 18 * 18 = 324, so it has no whole square root, but 20 * 15 = 300 fits -W20, and 7
// leaves a remainder of 6.
TEST(ZovProgram, MessagesAndExitStatuses) {
    // An output name is the input's with its last three characters replaced by ZOV: X.ICN gives
    // X.ZOV, ICON gives IZOV, SHIP.I gives SHIZOV. AB and Q are too short for that and get .ZOV
    // added. Outputs go to the working directory, even for sub/A.ICN. A skipped file, such as an
    // empty one, lets the run go on but still makes the status 1.
    const ProgramCase cases[] = {
        {"no argument", {}, {}, USAGE, "", 1, {}},
        {"width too large", {{"X.ICN", bytes(16)}}, {"-W300", "X.ICN"}, "iconwidth must be 1-256\n", "", 1, {}},
        {"width 0", {{"X.ICN", bytes(16)}}, {"-W0", "X.ICN"}, "iconwidth must be 1-256\n", "", 1, {}},
        {"bare -W", {{"X.ICN", bytes(16)}}, {"X.ICN", "-W"}, "iconwidth must be 1-256\n", "", 1, {}},
        {"-W beyond 16 bits", {{"X.ICN", bytes(16)}}, {"-W65537", "X.ICN"}, "iconwidth must be 1-256\n", "", 1, {}},
        {"-w in lower case", {{"X.ICN", bytes(16)}}, {"-w300", "X.ICN"}, "iconwidth must be 1-256\n", "", 1, {}},
        {"mask too large", {{"X.ICN", bytes(16)}}, {"-m256", "X.ICN"}, "iconmask must be 0-255\n", "", 1, {}},
        {"mask negative", {{"X.ICN", bytes(16)}}, {"-M-1", "X.ICN"}, "iconmask must be 0-255\n", "", 1, {}},
        {"planes 2", {{"X.ICN", bytes(16)}}, {"-P2", "X.ICN"}, "number of video planes must be 1 or 4\n", "", 1, {}},
        {"planes 4 + 65536", {{"X.ICN", bytes(16)}}, {"-P65540", "X.ICN"},
         "number of video planes must be 1 or 4\n", "", 1, {}},
        {"instruction size 24", {{"X.ICN", bytes(16)}}, {"-I24", "X.ICN"},
         "instruction size must be 8,16 or 32 bits\n", "", 1, {}},
        {"instruction size 32 + 65536", {{"X.ICN", bytes(16)}}, {"-i65568", "X.ICN"},
         "instruction size must be 8,16 or 32 bits\n", "", 1, {}},
        {"second iconspec", {{"A.ICN", bytes(16)}, {"B.ICN", bytes(16)}}, {"A.ICN", "B.ICN"}, USAGE, "", 1, {}},
        {"unknown option", {{"X.ICN", bytes(16)}}, {"-Q", "X.ICN"}, USAGE, "", 1, {}},
        {"lone dash", {{"X.ICN", bytes(16)}}, {"X.ICN", "-"}, USAGE, "", 1, {}},
        {"options but no iconspec", {}, {"-W8", "-I16"}, USAGE, "", 1, {}},
        {"the first fault ends the parse", {{"X.ICN", bytes(16)}}, {"-Q", "-W300", "X.ICN"}, USAGE, "", 1, {}},
        {"nothing matches", {{"X.ICN", bytes(16)}}, {"*.BMP"}, "file not found '*.BMP'\n", "", 1, {}},
        {"64 x 64 from the square root", {{"A.ICN", bytes(4096)}}, {"A.ICN"}, "A.ICN\n", "", 0, {"A.ZOV"}},
        {"not square", {{"A.ICN", bytes(300)}}, {"A.ICN"}, "A.ICN\niconfile size 300 is not square\n",
         NOT_AN_ERROR, 1, {}},
        {"20 x 15 with -W20", {{"A.ICN", bytes(300)}}, {"-W20", "A.ICN"}, "A.ICN\n", "", 0, {"A.ZOV"}},
        {"not a multiple of -W7", {{"A.ICN", bytes(300)}}, {"A.ICN", "-W7"},
         "A.ICN\niconfile size 300 is not even multiple of iconwidth 7\n", NOT_AN_ERROR, 1, {}},
        {"empty file skipped, the next compiled", {{"A.ICN", ""}, {"B.ICN", bytes(16)}}, {"*.ICN"},
         "A.ICN\niconfile size cannot be zero\nB.ICN\n", "", 1, {"B.ZOV"}},
        {"each file its own square root", {{"A.ICN", bytes(16)}, {"B.ICN", bytes(64)}}, {"*.ICN"},
         "A.ICN\nB.ICN\n", "", 0, {"A.ZOV", "B.ZOV"}},
        {"a failure keeps earlier outputs", {{"A.ICN", bytes(16)}, {"B.ICN", bytes(300)}}, {"*.ICN"},
         "A.ICN\nB.ICN\niconfile size 300 is not square\n", NOT_AN_ERROR, 1, {"A.ZOV"}},
        {"iconspec in another directory", {{"sub/A.ICN", bytes(16)}}, {"sub/*.ICN"}, "A.ICN\n", "", 0, {"A.ZOV"}},
        {"-P4 with a width not a multiple of 4", {{"A.ICN", bytes(36)}}, {"-P4", "-W6", "A.ICN"},
         "A.ICN\niconwidth 6 must be a multiple of 4 for -P4\n", "", 1, {}},
        {"-P4 with a square root not a multiple of 4", {{"A.ICN", bytes(100)}}, {"-P4", "A.ICN"},
         "A.ICN\niconwidth 10 must be a multiple of 4 for -P4\n", "", 1, {}},
        {"-P4 with a width of 8", {{"A.ICN", bytes(64)}}, {"-p4", "A.ICN"}, "A.ICN\n", "", 0, {"A.ZOV"}},
        {"own name not overwritten", {{"X.ZOV", bytes(16)}, {"Y.ICN", bytes(16)}}, {"*.*"},
         "X.ZOV\nX.ZOV would be overwritten by its own zovfile, skipped\nY.ICN\n", "", 1, {"Y.ZOV"}},
        {"outputs of the run are not inputs", {{"A.ICN", bytes(16)}}, {"*"}, "A.ICN\n", "", 0, {"A.ZOV"}},
        {"names in either case", {{"ship.icn", bytes(16)}}, {"SHIP.ICN"}, "ship.icn\n", "", 0, {"ship.ZOV"}},
        {"output names keep their length", {{"ICON", bytes(16)}, {"A.BC", bytes(16)}, {"SHIP.I", bytes(16)}},
         {"*.*"}, "A.BC\nICON\nSHIP.I\n", "", 0, {"AZOV", "IZOV", "SHIZOV"}},
        {"short names get .ZOV", {{"AB", bytes(16)}, {"Q", bytes(16)}}, {"?*"}, "AB\nQ\n", "", 0,
         {"AB.ZOV", "Q.ZOV"}},
        {"exactly 65536 bytes is written", {{"T.ICN", bytes(32766, 0)}}, {"-W1", "T.ICN"}, "T.ICN\n", "", 0,
         {"T.ZOV"}},
        {"a row more than fits, known from the size", {{"T.ICN", bytes(32767, 0)}}, {"-W1", "T.ICN"},
         "T.ICN\niconheight 32767 is too large: at most 32766 rows fit a zovfile\n", "", 1, {}},
        {"too large by its pixels", {{"T.ICN", bytes(65536, 1)}}, {"-I8", "T.ICN"},
         "T.ICN\nzovfile size 295428 is too large\n", "", 1, {}},
        {"name with spaces", {{"my ship.icn", bytes(16)}}, {"my ship.icn"}, "my ship.icn\n", "", 0, {"my ship.ZOV"}},
        {"non-ASCII names", {{"bäll.icn", bytes(16)}, {"bä", bytes(16)}}, {"b*"}, "bä\nbäll.icn\n", "", 0,
         {"bäll.ZOV", "bä.ZOV"}},
        {"names like options after --", {{"-W5.ICN", bytes(16)}}, {"-I16", "--", "-W5.ICN"}, "-W5.ICN\n", "", 0,
         {"-W5.ZOV"}},
        {"-- then two names", {{"-A", bytes(16)}}, {"--", "-A", "-B"}, USAGE, "", 1, {}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        for (const auto& [name, contents] : c.files) dir.write(name, contents);
        ZovRun run = run_zov(dir, c.args);
        EXPECT_EQ(run.out, BANNER + c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        // Counted by the ending ZOV without a dot, since names such as AZOV are outputs too. The
        // iterator does not descend, so an image written into sub would not be counted and would
        // show as a missing one.
        size_t zov_files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().ends_with("ZOV")) ++zov_files;
        // Inputs that already end in ZOV, such as X.ZOV, are in the count as well and must be
        // allowed for.
        size_t preexisting = 0;
        for (const auto& [name, contents] : c.files) preexisting += name.ends_with("ZOV");
        for (const std::string& name : c.written) EXPECT_TRUE(dir.exists(name)) << name;
        // Each expected file exists and the total agrees, so together the two checks rule out an
        // unexpected image: for X.ZOV and Y.ICN, one written plus one already there makes 2.
        EXPECT_EQ(zov_files, c.written.size() + preexisting) << "no other .ZOV file is written";
    }
}

TEST(ZovProgram, WritesWhatTheGeneratorMakes) {
    TempDirectory dir;
    // 4096 bytes have the square root 64, so the first run needs no -W. 48 * 20 = 960 is one short
    // of 31 * 31, so the second does, and 48 is a multiple of 4 as -P4 demands.
    std::string square = random_bytes(64 * 64, 1), wide = random_bytes(48 * 20, 2);
    dir.write("SQUARE.ICN", square);
    dir.write("WIDE.ICN", wide);
    ZovRun run = run_zov(dir, {"SQUARE.ICN", "-I16"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(dir.read("SQUARE.ZOV"), compiled(square, 64, 64, 1, 16));

    run = run_zov(dir, {"-P4", "-W48", "WIDE.ICN"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string image = dir.read("WIDE.ZOV");
    EXPECT_EQ(image, compiled(wide, 48, 20, 4));
    ImageTrailer trailer = read_trailer(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_EQ(trailer.width, 48);
    EXPECT_EQ(trailer.height, 20);
}

// The table above only checks that this file exists. Its length needs a test of its own because
// 65536 does not fit 16 bits: a count cut to a word would be 0.
TEST(ZovProgram, ImageOfExactly65536BytesIsWrittenWhole) {
    TempDirectory dir;
    dir.write("T.ICN", bytes(32766, 0));
    ZovRun run = run_zov(dir, {"-W1", "T.ICN"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(dir.read("T.ZOV").size(), size_t(MAX_IMAGE_SIZE));
}

TEST(ZovProgram, OwnNameLeavesTheFileUntouched) {
    TempDirectory dir;
    dir.write("X.ZOV", bytes(16, 7));
    // The small letters still find X.ZOV, whose image would be X.ZOV again, so ZOV skips it and
    // returns 1.
    ZovRun run = run_zov(dir, {"x.zov"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("X.ZOV"), bytes(16, 7));
}

// In the child: a write past 1 KB fails with EFBIG, as on a full device.
void limit_file_size() {
    // By default SIGXFSZ kills the process; ignored, the write returns the error instead. Both the
    // ignored signal and the limit outlive the exec of ZOV.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// In the child: the unprivileged user, for whom permissions count even when
// the tests run as root.
void as_nobody() {
    // The group goes first: once the user is no longer root, setgid would be refused. _exit leaves
    // the forked child without running the exit handlers of the test process. Status 126 differs
    // from the 127 the tests skip on, so a failed drop fails the test. A run not started as root
    // keeps its user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
}

// What a case makes read-only for the unprivileged user: nothing, the
// directory, or the earlier image A.ZOV in a directory anyone may write.
enum class ReadOnly { nothing, directory, image };

// Like ProgramCase, but it compares the whole directory with its contents, so a leftover temporary
// file, a damaged input or a changed old image fails the case.
struct KeepCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::vector<std::string> args;
    void (*before_exec)();
    ReadOnly read_only;
    std::string out;  // after the banner
    std::string err;
    int status;
    // Must be listed in name order: directory_iterator gives entries in no fixed order, so the
    // result is sorted before the comparison.
    std::vector<std::pair<std::string, std::string>> after;  // every file of the directory afterwards
};

// An image replaces nothing it should not, and a failed write keeps the old file.
TEST(ZovProgram, NeverLosesAFile) {
    // a is a 4 x 4 icon whose image stays within the 1024 bytes of limit_file_size; b, at 64 x 64,
    // makes one that goes beyond, so that in one run the first write succeeds and the second
    // fails. old is plain text, which no compiled image equals.
    const std::string a = random_bytes(16, 4), b = random_bytes(64 * 64, 5), old = "an earlier image";
    // Files are taken in name order, so the first to claim an output name keeps it: A.ICN gets
    // A.ZOV and A.ICO is skipped. An input of the run is protected in the same way, even from a
    // file that comes before it.
    const KeepCase cases[] = {
        {"same output name twice", {{"A.ICN", a}, {"A.ICO", bytes(16)}}, {"A.IC?"}, nullptr, ReadOnly::nothing,
         "A.ICN\nA.ICO\nA.ICO would overwrite A.ZOV, the zovfile of A.ICN, skipped\n", "", 1,
         {{"A.ICN", a}, {"A.ICO", bytes(16)}, {"A.ZOV", compiled(a, 4, 4)}}},
        {"an iconfile that an earlier image would replace", {{"A.ICN", a}, {"A.ZOV", bytes(16)}}, {"*"}, nullptr,
         ReadOnly::nothing,
         "A.ICN\nA.ICN would overwrite A.ZOV, an iconfile of this run, skipped\n"
         "A.ZOV\nA.ZOV would be overwritten by its own zovfile, skipped\n",
         "", 1, {{"A.ICN", a}, {"A.ZOV", bytes(16)}}},
        {"a full device keeps the old image", {{"A.ICN", a}, {"B.ICN", b}, {"B.ZOV", old}}, {"*.ICN"},
         limit_file_size, ReadOnly::nothing, "A.ICN\nB.ICN\n", perror_line(EFBIG), 1,
         {{"A.ICN", a}, {"A.ZOV", compiled(a, 4, 4)}, {"B.ICN", b}, {"B.ZOV", old}}},
        {"a full device leaves no partial image", {{"A.ICN", a}, {"B.ICN", b}}, {"*.ICN"}, limit_file_size, ReadOnly::nothing,
         "A.ICN\nB.ICN\n", perror_line(EFBIG), 1, {{"A.ICN", a}, {"A.ZOV", compiled(a, 4, 4)}, {"B.ICN", b}}},
        {"an image replaces an older one whole", {{"A.ICN", a}, {"A.ZOV", old}}, {"A.ICN"}, nullptr, ReadOnly::nothing,
         "A.ICN\n", "", 0, {{"A.ICN", a}, {"A.ZOV", compiled(a, 4, 4)}}},
        // Last: where no unprivileged user can reach zov, they are skipped.
        {"a read-only directory keeps the old image", {{"A.ICN", a}, {"A.ZOV", old}}, {"A.ICN"}, as_nobody,
         ReadOnly::directory, "A.ICN\n", perror_line(EACCES), 1, {{"A.ICN", a}, {"A.ZOV", old}}},
        {"a write-protected image is not replaced", {{"A.ICN", a}, {"A.ZOV", old}}, {"A.ICN"}, as_nobody,
         ReadOnly::image, "A.ICN\n", perror_line(EACCES), 1, {{"A.ICN", a}, {"A.ZOV", old}}},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        for (const auto& [name, contents] : c.files) dir.write(name, contents);
        using std::filesystem::perms;
        // No write bit, so nothing can be created, renamed or removed in the directory, while ZOV
        // can still list it and open A.ICN.
        const perms read_and_search = perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                      perms::others_read | perms::others_exec;
        if (c.read_only == ReadOnly::directory) std::filesystem::permissions(dir.path, read_and_search);
        if (c.read_only == ReadOnly::image) {
            // Replacing a file by rename asks for write permission on the directory only. The
            // directory is open to everyone here, so EACCES must come from the permissions of
            // A.ZOV itself.
            std::filesystem::permissions(dir.path, perms::all);
            std::filesystem::permissions(dir / "A.ZOV", perms::owner_read | perms::group_read | perms::others_read);
        }
        ZovRun run = run_zov(dir, c.args, c.before_exec);
        if (c.read_only != ReadOnly::nothing && run.status == 127)
            GTEST_SKIP() << "zov is not reachable for an unprivileged user";
        // Gives the owner back the write permission that removing entries needs.
        std::filesystem::permissions(dir.path, perms::owner_all);
        EXPECT_EQ(run.out, BANNER + c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        std::vector<std::pair<std::string, std::string>> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            after.emplace_back(entry.path().filename().string(), dir.read(entry.path().filename().string()));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
    }
}

TEST(ZovProgram, OutputThatCannotBeCreated) {
    TempDirectory dir;
    dir.write("A.ICN", bytes(16));
    // A directory holds the output name, so no file can take its place and the error is EISDIR,
    // after the name of the iconfile has been printed.
    std::filesystem::create_directory(dir / "A.ZOV");
    ZovRun run = run_zov(dir, {"A.ICN"});
    EXPECT_EQ(run.out, BANNER + "A.ICN\n");
    EXPECT_EQ(run.err, perror_line(EISDIR));
    EXPECT_EQ(run.status, 1);
}

TEST(ZovProgram, HugeSparseFileGetsItsShapeMessage) {
    TempDirectory dir;
    // 2^30 is 32768 * 32768 and also 256 * 4194304, so the extra byte breaks both shapes by
    // exactly one.
    const long huge = (1L << 30) + 1;  // 1 GB and a byte: neither square nor a multiple of 256
    {
        // The unnamed stream creates the file and closes it at the end of the statement;
        // resize_file needs a file that exists.
        std::ofstream(dir / "HUGE.ICN", std::ios::binary);
    }
    // Extends the file without writing data, so it takes hardly any disk space where the file
    // system supports holes.
    std::filesystem::resize_file(dir / "HUGE.ICN", uintmax_t(huge));
    ZovRun run = run_zov(dir, {"HUGE.ICN"});
    EXPECT_EQ(run.out, BANNER + "HUGE.ICN\niconfile size 1073741825 is not square\n");
    EXPECT_EQ(run.err, NOT_AN_ERROR);
    EXPECT_EQ(run.status, 1);
    run = run_zov(dir, {"HUGE.ICN", "-W256"});
    EXPECT_EQ(run.out, BANNER + "HUGE.ICN\niconfile size 1073741825 is not even multiple of iconwidth 256\n");
    EXPECT_EQ(run.status, 1);
}

// Root reads any file, so as root the run drops to an unprivileged user.
TEST(ZovProgram, UnreadableFileEndsTheRunWithStatus1) {
    TempDirectory dir;
    dir.write("A.ICN", bytes(16));
    dir.write("B.ICN", bytes(16));
    std::filesystem::permissions(dir / "B.ICN", std::filesystem::perms::none);
    bool as_root = geteuid() == 0;
    if (as_root) {
        if (access(ZOV.c_str(), X_OK) != 0) GTEST_SKIP();
        // The unprivileged user has to create A.ZOV here and read A.ICN, both owned by root; B.ICN
        // keeps no permissions, so it is the only obstacle.
        std::filesystem::permissions(dir.path, std::filesystem::perms::all);
        std::filesystem::permissions(dir / "A.ICN", std::filesystem::perms::all);
    }
    ZovRun run = run_zov(dir, {"*.ICN"}, [as_root] {
        if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    });
    if (run.status == 127 && as_root) GTEST_SKIP() << "zov is not reachable for an unprivileged user";
    EXPECT_EQ(run.out, BANNER + "A.ICN\nB.ICN\n");
    EXPECT_EQ(run.err, perror_line(EACCES));
    EXPECT_EQ(run.status, 1);
    // A.ICN comes first and its image stays; the failure on B.ICN leaves nothing under its output
    // name.
    EXPECT_TRUE(dir.exists("A.ZOV"));
    EXPECT_FALSE(dir.exists("B.ZOV"));
}

}  // namespace
