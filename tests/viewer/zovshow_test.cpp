// ZOVSHOW's routines and its failures, in-process on the test machine.
#include "zovshow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "bios.h"
#include "dos.h"
#include "keyboard_handler.h"
#include "service_snoop.h"
#include "viewer_fixtures.h"

namespace {

// Digits are grouped from the right and the minus sign does not count as one, so -123456 has no
// comma after its sign. The magnitude of INT64_MIN, 9223372036854775808, does not fit in int64_t,
// so plain negation would overflow.
TEST(FormatGrouped, GroupsOfThreeDigits) {
    const struct { int64_t value; const char* text; } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {65536, "65,536"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {-123, "-123"},
        {-1234, "-1,234"},
        {-123456, "-123,456"},
        {2147483647, "2,147,483,647"},
        {-2147483647 - 1, "-2,147,483,648"},
        {192000000000, "192,000,000,000"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        char buffer[TEXT_BUFFER_LENGTH];
        EXPECT_STREQ(format_grouped(buffer, c.value), c.text) << c.value;
    }
}

// The calls build on one array, so each expects the text the last one left. Index 5 is the
// terminator's place in "a,bcd", which makes that call an append.
TEST(InsertChar, ShiftsTheRestRight) {
    char text[16] = "abcd";
    EXPECT_STREQ(insert_char(text, ',', 1), "a,bcd");
    EXPECT_STREQ(insert_char(text, '!', 5), "a,bcd!");
    EXPECT_STREQ(insert_char(text, '<', 0), "<a,bcd!");
}

// The largest x is the screen width less the image width, 320 - 64 = 256. The largest y also keeps
// 8 rows free below, 200 - 64 - 8 = 128, and is raised to the smallest y when it comes out lower:
// heights of 185 and 200 give 7 and -8, and both end as 8.
TEST(ViewerBounds, Cases) {
    const struct {
        uint16_t width, height;
        int16_t display_height;
        ViewerBounds expected;
    } cases[] = {
        {64, 64, 200, {0, 256, 8, 128}},
        {64, 64, 240, {0, 256, 8, 168}},
        {1, 1, 200, {0, 319, 8, 191}},
        {32, 184, 200, {0, 288, 8, 8}},   // 200 - 16: moves only sideways
        {32, 185, 200, {0, 288, 8, 8}},   // raised to 8
        {32, 200, 200, {0, 288, 8, 8}},
        {32, 240, 240, {0, 288, 8, 8}},
        {320, 10, 200, {0, 0, 8, 182}},   // as wide as the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.display_height);
        ViewerBounds b = viewer_bounds(c.width, c.height, 320, c.display_height);
        EXPECT_EQ(b.x_min, c.expected.x_min);
        EXPECT_EQ(b.x_max, c.expected.x_max);
        EXPECT_EQ(b.y_min, c.expected.y_min);
        EXPECT_EQ(b.y_max, c.expected.y_max);
    }
}

// key_state is a global table indexed by scan code. It is cleared before each test so that a key
// held in one does not move the image in the next.
class MovementTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    static void clear() {
        for (auto& entry : key_state) entry = 0;
    }
    static void hold(std::initializer_list<int> codes) {
        clear();
        for (int code : codes) key_state[code] = 1;
    }
};

constexpr int RIGHT = 77, LEFT = 75, DOWN = 80, UP = 72, HOME = 71, PGDN = 81, PGUP = 73, END = 79;

// One call of move_position obeys one key, so two arrows held together make no diagonal; those
// come from Home, PgUp, PgDn and End. The paired rows fix the priority: Right before Left and
// Down, Down before Home, Up and PgUp before End.
TEST_F(MovementTest, FirstHeldKeyOfTheTableWins) {
    const struct {
        std::vector<int> held;
        int dx, dy;
    } cases[] = {
        {{}, 0, 0},
        {{RIGHT}, +1, 0},       {{LEFT}, -1, 0},      {{DOWN}, 0, +1},       {{UP}, 0, -1},
        {{HOME}, -1, -1},       {{PGDN}, +1, +1},     {{PGUP}, +1, -1},      {{END}, -1, +1},
        {{RIGHT, DOWN}, +1, 0},  // Right is tested first
        {{DOWN, HOME}, 0, +1},
        {{LEFT, RIGHT}, +1, 0},
        {{UP, END}, 0, -1},
        {{PGUP, END}, +1, -1},
        {{RIGHT + 128, DOWN + 128}, 0, 0},  // break entries are not keys
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys held: " << c.held.size() << " first " << (c.held.empty() ? 0 : c.held[0]));
        clear();
        for (int code : c.held) key_state[code] = 1;
        int16_t x = 100, y = 50;
        move_position(x, y);
        EXPECT_EQ(x, 100 + c.dx);
        EXPECT_EQ(y, 50 + c.dy);
    }
}

// Home steps by -1 on both axes. x would become -1 and is put back to 0 while y still climbs to 8;
// the next step gives 7, which is raised to 8 again. Hitting one edge does not stop movement on
// the other axis.
TEST_F(MovementTest, HomeAtTheLeftEdgeOnlyClimbsToRowEight) {
    ViewerBounds bounds = viewer_bounds(32, 32, 320, 200);
    hold({HOME});
    int16_t x = 0, y = 12;
    const int16_t expected_y[] = {11, 10, 9, 8, 8, 8};
    for (int16_t want : expected_y) {
        move_position(x, y);
        clamp_position(x, y, bounds);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, want);
    }
}

TEST_F(MovementTest, ClampsAtEveryEdge) {
    ViewerBounds bounds = viewer_bounds(320, 32, 320, 200);  // x_max 0
    int16_t x = 0, y = 0;
    clamp_position(x, y, bounds);
    EXPECT_EQ(y, 8) << "the first blit is at (0, 8)";
    hold({RIGHT});
    move_position(x, y);
    clamp_position(x, y, bounds);
    EXPECT_EQ(x, 0) << "a screen-wide image does not move sideways";
    hold({PGDN});
    // From row 8 the lower limit, 200 - 32 - 8 = 160, is reached after 152 steps; the other 148
    // must leave it there.
    for (int i = 0; i < 300; ++i) {
        move_position(x, y);
        clamp_position(x, y, bounds);
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 160);
}

// --- the report

std::string report(const char* name, int32_t blits, int32_t start, int32_t end, uint16_t w, uint16_t h,
                   std::string* name_after = nullptr) {
    // show_report upper-cases the name in place, so it needs a writable copy. A name may have at
    // most 63 characters here.
    char zovfile[64];
    std::strcpy(zovfile, name);
    testing::internal::CaptureStdout();
    show_report(zovfile, blits, start, end, w, h);
    std::fflush(stdout);
    if (name_after) *name_after = zovfile;
    return testing::internal::GetCapturedStdout();
}

// 182 ticks are 10 seconds at 18.2 ticks a second. 1234567 / 10 is cut to 123456, and the pixel
// rate comes from that cut value: 123456 x 32 x 32 = 126418944.
TEST(Report, KnownBlitsAndTicks) {
    std::string name;
    EXPECT_EQ(report("ball.zov", 1234567, 1000, 1182, 32, 32, &name),
              "Performance for BALL.ZOV\n"
              "123,456 blits / second (BPS) \n"
              "126,418,944 pixels / second (PPS) \n");
    EXPECT_EQ(name, "BALL.ZOV");
}

// Directory names are upper-cased too. Time counts in whole seconds: 19 ticks are 1.04 seconds,
// taken as 1, so 19 blits give 19 a second and not 18.
TEST(Report, UpperCasesThePathAsGiven) {
    EXPECT_EQ(report("sprites/Ball-2.zov", 19, 0, 19, 1, 1),
              "Performance for SPRITES/BALL-2.ZOV\n19 blits / second (BPS) \n19 pixels / second (PPS) \n");
}

// 18 ticks are 0.99 seconds, which is 0 whole seconds, so there is nothing to divide by and no
// report is printed.
TEST(Report, NothingUnderOneSecond) {
    EXPECT_EQ(report("a.zov", 5000, 100, 118, 8, 8), "");
    EXPECT_EQ(report("a.zov", 5000, 100, 100, 8, 8), "");
}

// The BIOS tick count starts again from 0 after 1573040 ticks, so end is below start and a day
// must be added: 82 - 1572940 + 1573040.
TEST(Report, AcrossMidnight) {
    // 100 ticks before midnight to 82 after: 182 ticks.
    EXPECT_EQ(report("ball.zov", 1234567, 1573040 - 100, 82, 32, 32),
              "Performance for BALL.ZOV\n123,456 blits / second (BPS) \n126,418,944 pixels / second (PPS) \n");
}

// Pixels per second past 2^31 keep every digit; blits per second are as before.
TEST(Report, PixelsBeyond32Bits) {
    // Each case lasts 10 seconds. 501400 / 10 = 50140 blits of 256 x 180 = 46080 pixels make
    // 2310451200, just above the signed 32-bit limit of 2147483647.
    const struct { int32_t blits; uint16_t w, h; const char* bps; const char* pps; } cases[] = {
        {501400, 256, 180, "50,140", "2,310,451,200"},  // one opaque pixel in a 256 x 180 image
        {3000000 * 10, 320, 200, "3,000,000", "192,000,000,000"},
        {INT32_MAX, 320, 240, "214,748,364", "16,492,674,355,200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report("big.zov", c.blits, 0, 182, c.w, c.h),
                  std::string("Performance for BIG.ZOV\n") + c.bps + " blits / second (BPS) \n" + c.pps +
                      " pixels / second (PPS) \n");
    }
}

// --- failures: message, exit status, and nothing changed on the machine

class FailureTest : public ::testing::Test {
protected:
    // GoogleTest calls this once per test, and MessagesOfEachFailure calls it again for each case.
    // The vector is read after the reset to be the baseline for the run that follows.
    void SetUp() override {
        reset_test_machine(0, VIEWER_PIT_PER_SERVICE_POINT);
        VideoSnoop::install();
        keyboard_vector = getvect(9);
    }
    void expect_machine_untouched() {
        EXPECT_EQ(VideoSnoop::calls, 0) << "no video service before the checks pass";
        EXPECT_EQ(bios_video_mode(), 3);
        EXPECT_EQ(getvect(9), keyboard_vector);
    }
    far_ptr keyboard_vector;
    TempDirectory dir;
};

struct FailureCase {
    const char* name;
    std::vector<uint8_t> zov;
    // No value means that no palfile is named on the command line; an empty vector is a named
    // palfile of 0 bytes.
    std::optional<std::vector<uint8_t>> pal;
    std::string expected;  // after the banner; "@" stands for the zovfile path
};

std::vector<uint8_t> bytes(size_t n, uint8_t value = 0) { return std::vector<uint8_t>(n, value); }

// Of the size rules, only the upper limit can refuse 65540, a multiple of 4, and only the
// multiple-of-4 rule can refuse 10. A length of 768 + 65536 would pass for 768 if cut to 16 bits,
// and a width of 65535 would be -1 if read as signed.
const std::vector<FailureCase>& failure_cases() {
    static const std::vector<FailureCase> cases = {
        {"empty zovfile", {}, std::nullopt, "zovfile size cannot be zero\n"},
        {"longer than 65536 bytes", bytes(65540, 0xCB), std::nullopt, "zovfile too large: @\n"},
        {"shorter than 8 bytes", {0xCB, 0x90, 0x90, 0x90}, std::nullopt, "not a zov file: @\n"},
        {"one byte", {0xCB}, std::nullopt, "not a zov file: @\n"},
        {"not a multiple of 4", bytes(10, 0xCB), std::nullopt, "not a zov file: @\n"},
        {"palfile of 767 bytes", empty_image(8, 8, false), bytes(767), "palfile must be 768 bytes\n"},
        {"palfile of 769 bytes", empty_image(8, 8, false), bytes(769), "palfile must be 768 bytes\n"},
        {"palfile of 768 + 65536 bytes", empty_image(8, 8, false), bytes(768 + 65536), "palfile must be 768 bytes\n"},
        {"empty palfile", empty_image(8, 8, false), bytes(0), "palfile must be 768 bytes\n"},
        {"planar image 241 rows", empty_image(64, 241, true), std::nullopt,
         "IconHeight 241 is too large to display.\nMaximum displayable is 240.\n"},
        {"non-planar image 201 rows", empty_image(64, 201, false), std::nullopt,
         "IconHeight 201 is too large to display.\nMaximum displayable is 200.\n"},
        {"321 pixels wide", empty_image(321, 10, false), std::nullopt,
         "IconWidth 321 is too large to display.\nMaximum displayable is 320.\n"},
        {"too wide and too tall: width first", empty_image(400, 400, true), std::nullopt,
         "IconWidth 400 is too large to display.\nMaximum displayable is 320.\n"},
        {"width word 65535", empty_image(65535, 1, false), std::nullopt,
         "IconWidth 65535 is too large to display.\nMaximum displayable is 320.\n"},
    };
    return cases;
}

TEST_F(FailureTest, MessagesOfEachFailure) {
    for (const FailureCase& c : failure_cases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string zov = dir.file("ball.zov", c.zov);
        std::vector<std::string> args = {zov};
        if (c.pal) args.push_back(dir.file("ball.pal", *c.pal));
        ViewerOutput r = run_zovshow(args);
        std::string expected = c.expected;
        if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, zov);
        EXPECT_EQ(r.out, banner() + expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
        expect_machine_untouched();
    }
}

TEST_F(FailureTest, UsageForTheWrongNumberOfWords) {
    const std::string usage =
        "\nUsage: ZOVSHOW zovfile [palfile]\n\n"
        "zovfile\t\t-\tfilename of zov precompiled image \n"
        "[palfile]\t-\tan optional 768 byte palette file \n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.zov", "a.pal", "extra"}}) {
        SCOPED_TRACE(args.size());
        ViewerOutput r = run_zovshow(args);
        EXPECT_EQ(r.out, banner() + usage);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
        expect_machine_untouched();
    }
}

// file_length ends the program at once: run it in a child.
void run_in_child(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"zovshow"};
    words.insert(words.end(), args.begin(), args.end());
    // Pointers are collected only once words is complete, because growing the vector could move
    // the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    run_program(zovshow_main, int(words.size()), argv.data());
    // The status differs from 1 so that a plain return from run_program fails the
    // ExitedWithCode(1) checks.
    std::exit(42);  // not reached
}

// EXPECT_EXIT runs the statement in a child process and matches the pattern against its stderr.
// The ^ and $ anchors make this line the whole output, so an added message fails the test.
TEST_F(FailureTest, MissingZovfileEndsWithStatusOne) {
    std::string missing = dir.missing("none.zov");
    EXPECT_EXIT(run_in_child({missing}), testing::ExitedWithCode(1), "^zovshow: No such file or directory\n$");
}

TEST_F(FailureTest, MissingPalfileEndsWithStatusOneAfterTheImage) {
    std::string zov = dir.file("ball.zov", empty_image(8, 8, false));
    std::string missing = dir.missing("none.pal");
    EXPECT_EXIT(run_in_child({zov, missing}), testing::ExitedWithCode(1), "^zovshow: No such file or directory\n$");
    // The image must have been taken first: a bad image still reports its own message.
    std::string bad = dir.file("bad.zov", {});
    // This can run in-process because the empty image is refused before the palfile is looked at;
    // otherwise the missing palfile would end the test program itself.
    ViewerOutput r = run_zovshow({bad, missing});
    EXPECT_EQ(r.out, banner() + "zovfile size cannot be zero\n");
}

TEST_F(FailureTest, UnreadableZovfileGivesTheSystemErrorLine) {
    std::string zov = dir.file("locked.zov", empty_image(8, 8, false));
    std::filesystem::permissions(zov, std::filesystem::perms::none);
    if (std::FILE* f = std::fopen(zov.c_str(), "rb")) {  // running as root: permissions do not apply
        std::fclose(f);
        GTEST_SKIP() << "files stay readable for this user";
    }
    EXPECT_EXIT(run_in_child({zov}), testing::ExitedWithCode(1), "^zovshow: Permission denied\n$");
}


// A stop inside the image ends the process; the exit list puts text mode and
// the keyboard vector back first.
far_ptr vector_9_at_start;
// An atexit handler takes no arguments, hence the global to compare with. It writes to stderr
// because EXPECT_EXIT examines that stream.
void print_state_at_exit() {
    std::fprintf(stderr, "mode %d, vector 09h %s\n", int(bios_video_mode()),
                 getvect(9) == vector_9_at_start ? "restored" : "still taken");
}

TEST_F(FailureTest, AStopInsideTheImageTakesTheExitPath) {
    // Eight bytes, the least size accepted: a jump to itself, two padding bytes, and the 16-bit
    // words 8 and 8 for the image size.
    std::string zov = dir.file("loop.zov", {0xEB, 0xFE, 0x90, 0x90, 8, 0, 8, 0});  // jmp $
    vector_9_at_start = keyboard_vector;
    // atexit handlers run in reverse order of registration. print_state_at_exit is registered
    // before the program starts, so it runs after any handler the program adds and reports the
    // state those leave behind.
    EXPECT_EXIT(
        {
            std::atexit(print_state_at_exit);
            run_in_child({zov});
        },
        testing::ExitedWithCode(1), "^image did not return\nmode 3, vector 09h restored\n$");
}

}  // namespace
