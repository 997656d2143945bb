// DOS file handles: int 21h 3Dh, 3Eh, 3Fh and 40h on host files, with the
// carry flag and DOS's error codes.
#include <gtest/gtest.h>

#include <string>

#include "dos.h"
#include "temp_directory.h"
#include "test_machine.h"

namespace {

constexpr uint16_t BUFFER_SEGMENT = 0x2000;

// With carry set, ax is a DOS error code; with carry clear it is the function's result, such as a
// handle or a byte count.
struct Answer {
    bool carry;
    uint16_t ax;
};

// One int 21h from native code; DS:DX = BUFFER_SEGMENT:dx.
Answer dos_call(uint8_t function, uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    // Starting from zeroed registers keeps one call's results out of the next.
    REGS r{};
    SREGS s{};
    r.h.ah = function;
    r.h.al = al;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    s.ds = BUFFER_SEGMENT;
    int86x(0x21, &r, &r, &s);
    return {r.x.cflag != 0, r.x.ax};
}

// The name as ASCIIZ at BUFFER_SEGMENT:0.
Answer open_name(const std::string& name, uint8_t access) {
    // The loop runs one step past the last character to write the closing zero, so an empty name
    // is stored as a single zero byte.
    for (size_t i = 0; i <= name.size(); ++i) pokeb(BUFFER_SEGMENT, uint16_t(i), i < name.size() ? uint8_t(name[i]) : 0);
    return dos_call(0x3D, access);
}

struct FilesTest : testing::Test {
    TempDirectory dir;
    void SetUp() override { reset_test_machine(); }
};

TEST_F(FilesTest, OpenReadAndCloseAFile) {
    std::string path = dir.file("data.bin", {1, 2, 3, 4, 5, 6});
    Answer opened = open_name(path, 0);
    ASSERT_FALSE(opened.carry);
    EXPECT_EQ(opened.ax, 5) << "the first handle after the five standard ones";
    const uint16_t handle = opened.ax;

    // The buffer at FFFEh: the bytes wrap to the start of DS.
    Answer read = dos_call(0x3F, 0, handle, 4, 0xFFFE);
    EXPECT_FALSE(read.carry);
    EXPECT_EQ(read.ax, 4);
    // Offsets FFFEh and FFFFh take the first two bytes; the next offset wraps to 0000h within the
    // same segment instead of running on into the next one.
    EXPECT_EQ(peekb(BUFFER_SEGMENT, 0xFFFE), 1);
    EXPECT_EQ(peekb(BUFFER_SEGMENT, 0xFFFF), 2);
    EXPECT_EQ(peekb(BUFFER_SEGMENT, 0x0000), 3);
    EXPECT_EQ(peekb(BUFFER_SEGMENT, 0x0001), 4);
    // Four of the six bytes are gone, so asking for 100 gives 2. A short count is no error, and
    // neither is the 0 that follows.
    read = dos_call(0x3F, 0, handle, 100, 0x1000);
    EXPECT_EQ(read.ax, 2) << "what is left";
    read = dos_call(0x3F, 0, handle, 100, 0x1000);
    EXPECT_FALSE(read.carry);
    EXPECT_EQ(read.ax, 0) << "the end of the file";

    EXPECT_FALSE(dos_call(0x3E, 0, handle).carry);
    // Closing frees the handle at once, so the same number is refused the second time.
    Answer again = dos_call(0x3E, 0, handle);
    EXPECT_TRUE(again.carry);
    EXPECT_EQ(again.ax, 6) << "invalid handle";
}

TEST_F(FilesTest, RefusalsCarryDosErrorCodes) {
    std::string path = dir.file("data.bin", {1, 2});
    struct OpenCase {
        const char* name;
        std::string file;
        uint8_t access;
        uint16_t error;
    };
    // The codes are DOS's own: 2 file not found, 3 path not found, 5 access denied, 0Ch invalid
    // access code. A missing file and a missing directory must be told apart.
    const OpenCase cases[] = {
        {"no such file", dir.missing("nosuch.bin"), 0, 2},
        {"no such directory", dir.missing("nosuch") + "/data.bin", 0, 3},
        {"a directory", dir.path.string(), 0, 5},
        {"an unknown access code", path, 3, 0x0C},
        {"an empty name", "", 0, 3},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = open_name(c.file, c.access);
        EXPECT_TRUE(answer.carry);
        EXPECT_EQ(answer.ax, c.error);
    }
    // Opened for reading before the table below is built, because the table stores the handle's
    // value.
    uint16_t handle = open_name(path, 0).ax;
    struct HandleCase {
        const char* name;
        uint8_t function;
        uint16_t handle;
        uint16_t error;
    };
    // Handle 19 and handle 300 give the same error, one for a number not in use and the other for
    // a number outside the table. Handle 1 is open, but for output, so reading it is denied access
    // instead.
    const HandleCase handle_cases[] = {
        {"write to a file opened for reading", 0x40, handle, 5},
        {"read from a handle never opened", 0x3F, 19, 6},
        {"read from beyond the handle table", 0x3F, 300, 6},
        {"read from standard output", 0x3F, 1, 5},
    };
    for (const HandleCase& c : handle_cases) {
        SCOPED_TRACE(c.name);
        Answer answer = dos_call(c.function, 0, c.handle, 1, 0);
        EXPECT_TRUE(answer.carry);
        EXPECT_EQ(answer.ax, c.error);
    }
}

TEST_F(FilesTest, WritesGoToStandardOutputAndToFilesOpenedForWriting) {
    const std::string text = "line\r\n";
    // The text lies at 100h because open_name writes its path from offset 0 later on; a path of up
    // to 255 characters with its zero ends before it.
    for (size_t i = 0; i < text.size(); ++i) pokeb(BUFFER_SEGMENT, uint16_t(0x100 + i), uint8_t(text[i]));
    testing::internal::CaptureStdout();
    Answer written = dos_call(0x40, 0, 1, uint16_t(text.size()), 0x100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_FALSE(written.carry);
    EXPECT_EQ(written.ax, text.size());

    std::string path = dir.file("out.bin", {'a', 'b', 'c'});
    // Access 1 opens for writing without cutting the file short: two bytes over "abc" leave the
    // old third one, "lic".
    uint16_t handle = open_name(path, 1).ax;
    written = dos_call(0x40, 0, handle, 2, 0x100);
    EXPECT_EQ(written.ax, 2);
    // Closed before the host file is read back, so that the comparison sees the finished file.
    dos_call(0x3E, 0, handle);
    EXPECT_EQ(dir.read("out.bin"), "lic");
}

TEST_F(FilesTest, MachineResetClosesEveryFile) {
    std::string path = dir.file("data.bin", {1});
    EXPECT_EQ(open_name(path, 0).ax, 5);
    // The same file opened twice gets two handles. After the reset the numbering starts at 5
    // again, which shows that both were released.
    EXPECT_EQ(open_name(path, 0).ax, 6);
    reset_test_machine();
    EXPECT_EQ(open_name(path, 0).ax, 5);
}

}  // namespace
