// The conformance runner refuses case files that are broken, cut short or
// empty, naming the file, rather than passing what little it read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conform_case.h"
#include "conform_run.h"
#include "temp_directory.h"

namespace {

// Builds the text of a case file, compresses it, places it as 90.txt.gz in a temporary directory
// and runs the conformance runner over that directory with its output captured. The tests then
// judge the failure count and the printed text. Faults of content are made in the text before
// compression, while cuts and a wrong check value are made in the compressed bytes.
const std::string HEADER = "format sst-lines 1\ncpu 80286 real mode\nform 90\nmnemonic nop\n";
// The ram addresses follow from cs:ip: 0x03A0 * 16 + 0xA528 = 0xDF28. The final ip is two higher
// because both 90 and F4 are executed.
const std::string NOP_CASE =
    "case 0 76517bbb\nname nop\nbytes 90 F4\n"
    "regs ax=0B25 bx=83C7 cx=6D50 dx=79AB cs=03A0 ss=F103 ds=139D es=33DA sp=02CA bp=E3FC si=1129 di=5301 "
    "ip=A528 flags=08D2\n"
    "ram 00DF28=90 00DF29=F4\nfinal_regs ip=A52A flags=08D2\nfinal_ram\nend\n";

std::vector<uint8_t> gzip(const std::string& text) {
    TempDirectory scratch;
    std::string path = (scratch / "g.gz").string();
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, text.data(), unsigned(text.size()));
    // Closing flushes the data and writes the trailer, so the file must be closed before its bytes
    // are read.
    gzclose(gz);
    std::string bytes = scratch.read("g.gz");
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// The last eight bytes of a gzip stream are the CRC-32 and the length.
std::vector<uint8_t> bad_check(std::vector<uint8_t> bytes) {
    bytes[bytes.size() - 8] ^= 0xFF;
    return bytes;
}

struct Runner {
    long failed;
    std::string output;
};

Runner run_directory(const TempDirectory& directory) {
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    long failed = run_conformance({directory.path.string()}, out);
    // The stream sets text and length reliably only once it is flushed or closed, so this must
    // come before the string is built. The buffer then belongs to the caller, who frees it after
    // the copy.
    std::fclose(out);
    Runner r{failed, std::string(text, length)};
    std::free(text);
    return r;
}

TEST(ConformFileTest, WholeFileOfCasesPasses) {
    TempDirectory directory;
    directory.file("90.txt.gz", gzip(HEADER + NOP_CASE));
    Runner r = run_directory(directory);
    EXPECT_EQ(r.failed, 0) << r.output;
    EXPECT_NE(r.output.find("1/1"), std::string::npos) << r.output;
}

struct Malformed {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

TEST(ConformFileTest, MalformedFilesFailWithTheirNameAndTheFault) {
    // Cutting up to 8 bytes removes only trailer bytes, so both cases can still be decompressed
    // whole and the fault shows only at the end of the stream.
    const std::vector<uint8_t> whole = gzip(HEADER + NOP_CASE + NOP_CASE);
    const std::vector<Malformed> files = {
        {"header, no case", gzip(HEADER), "no cases"},
        {"no header", gzip(NOP_CASE), "no form header"},
        {"trailer cut by 1 byte", cut(whole, 1), "unexpected end of file"},
        {"trailer cut by 4 bytes", cut(whole, 4), "unexpected end of file"},
        {"trailer cut by 8 bytes", cut(whole, 8), "unexpected end of file"},
        {"stream cut in the middle", cut(whole, whole.size() / 2), "unexpected end of file"},
        {"wrong check value", bad_check(whole), "incorrect data check"},
        {"line of 64 KiB and one byte", gzip(HEADER + "name " + std::string(MAX_LINE_LENGTH, 'x') + "\n" + NOP_CASE),
         "line 5 is longer than 65536 bytes"},
    };
    for (const Malformed& m : files) {
        SCOPED_TRACE(m.what);
        TempDirectory directory;
        std::string path = directory.file("90.txt.gz", m.bytes);
        Runner r = run_directory(directory);
        EXPECT_GT(r.failed, 0) << r.output;
        EXPECT_NE(r.output.find(path + ": " + m.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("failed"), std::string::npos) << r.output;
    }
}

}  // namespace
