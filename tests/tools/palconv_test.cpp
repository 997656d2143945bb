// Palettes between the formats: every pair both ways, the format told by
// content and size, and a refusal for what is none of them.
#include <gtest/gtest.h>

#include "palette_formats.h"
#include "tool_runner.h"

namespace {

// Checks palette reading and writing in memory first, then the palconv program run in a temporary
// directory. Small helpers wrap write_palette and read_palette so that a test can chain them, and
// palettes are mostly compared by writing both in one format and comparing the bytes. The
// conversion tests start from exact_palette, whose values survive the 6-bit vga format, so a
// difference there is a conversion error and not rounding. The array holds the formats that can be
// written; pcx is absent because write_palette refuses it.
const PaletteFormat WRITABLE[] = {PaletteFormat::vga, PaletteFormat::vga8, PaletteFormat::jasc, PaletteFormat::gpl};

// 256 colours that every format holds exactly: 8-bit values that are 6-bit
// values scaled up, so that vga keeps them too.
Palette exact_palette() {
    Palette palette;
    // Red climbs, blue falls and green steps by 7, so swapped channels or shifted entries show up.
    // Entry 10, for example, is 10, 6 and 53 before scaling.
    for (size_t i = 0; i < PALETTE_ENTRIES; ++i)
        palette.colours[i] = {from_six_bits(uint8_t(i % 64)), from_six_bits(uint8_t((i * 7) % 64)),
                              from_six_bits(uint8_t(63 - i % 64))};
    return palette;
}

std::vector<uint8_t> written(const Palette& palette, PaletteFormat format) {
    std::vector<uint8_t> bytes;
    // EXPECT_TRUE and not ASSERT_TRUE: gtest's fatal checks need a function that returns void.
    // After a failed write the caller still gets the vector.
    EXPECT_TRUE(write_palette(palette, format, bytes));
    return bytes;
}

// With no format given, the reader has to work it out from the bytes.
PaletteReadResult read(const std::vector<uint8_t>& bytes, std::optional<PaletteFormat> format = std::nullopt) {
    return read_palette(bytes.data(), bytes.size(), format);
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PaletteFormats, EveryPairConvertsBothWays) {
    const Palette palette = exact_palette();
    for (PaletteFormat from : WRITABLE)
        for (PaletteFormat to : WRITABLE) {
            SCOPED_TRACE(std::string(palette_format_name(from)) + " -> " + palette_format_name(to));
            PaletteReadResult first = read(written(palette, from));  // the format told by content
            ASSERT_TRUE(first.ok) << first.error;
            EXPECT_EQ(first.format, from);
            std::vector<uint8_t> converted = written(first.palette, to);
            // Must equal writing the original palette straight to the target, which shows that the
            // detour through the first format lost nothing.
            EXPECT_EQ(converted, written(palette, to));
            // The format is named on the way back, so this read does not depend on detection.
            PaletteReadResult back = read(converted, to);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(written(back.palette, from), written(palette, from));
        }
}

TEST(PaletteFormats, PcxPaletteIsReadFromItsTailOrAWholeFile) {
    const Palette palette = exact_palette();
    std::vector<uint8_t> colours = written(palette, PaletteFormat::vga8);
    // The braces make a vector of one element, the marker byte, and not one of that many elements.
    std::vector<uint8_t> tail{PCX_PALETTE_MARKER};
    tail.insert(tail.end(), colours.begin(), colours.end());
    // Stands for a 128-byte PCX header and 300 bytes of picture data, zero but for the first byte.
    // With the 769-byte tail the file has 1197 bytes, and the palette has to be found from its
    // end.
    std::vector<uint8_t> pcx(128 + 300, 0);
    pcx[0] = 0x0A;
    pcx.insert(pcx.end(), tail.begin(), tail.end());
    for (const std::vector<uint8_t>* bytes : {&tail, &pcx}) {
        PaletteReadResult result = read(*bytes);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.format, PaletteFormat::pcx);
        EXPECT_EQ(written(result.palette, PaletteFormat::vga), written(palette, PaletteFormat::vga));
    }
    std::vector<uint8_t> unwritten;
    // Reading pcx works, writing it is refused.
    EXPECT_FALSE(write_palette(palette, PaletteFormat::pcx, unwritten));
}

TEST(PaletteFormats, SixAndEightBitsScaleWithRounding) {
    // Scaling up and down again must give back each 6-bit value; exact_palette rests on this.
    for (int v = 0; v < 64; ++v) ASSERT_EQ(to_six_bits(from_six_bits(uint8_t(v))), v) << v;
    // Pairs of an 8-bit value and its 6-bit result, rounded to the nearest: 2 * 63 / 255 is 0.49
    // and gives 0, 3 * 63 / 255 is 0.74 and gives 1. At the upper end 252 gives 62.26, so 62, and
    // 253 gives 62.51, so 63.
    const uint8_t cases[][2] = {{0, 0}, {2, 0}, {3, 1}, {128, 32}, {170, 42}, {252, 62}, {253, 63}, {255, 63}};
    for (const auto& c : cases) EXPECT_EQ(to_six_bits(c[0]), c[1]) << int(c[0]);
    EXPECT_EQ(from_six_bits(42), 170);
    EXPECT_EQ(from_six_bits(63), 255);
}

TEST(PaletteFormats, ShortTextPalettesArePaddedWithBlack) {
    PaletteReadResult jasc = read(text("JASC-PAL\n0100\n2\n255 0 0\n0 0 252\n"));
    ASSERT_TRUE(jasc.ok) << jasc.error;
    EXPECT_EQ(jasc.palette.count, 2u);
    std::vector<uint8_t> vga = written(jasc.palette, PaletteFormat::vga);
    ASSERT_EQ(vga.size(), 768u);
    // Seven bytes cover both colours and the first byte of the padding; 255 has become 63 and 252
    // has become 62.
    EXPECT_EQ(std::vector<uint8_t>(vga.begin(), vga.begin() + 7), (std::vector<uint8_t>{63, 0, 0, 0, 0, 62, 0}));
    // Two colours take 6 bytes, so the other 768 - 6 = 762 must be zero.
    EXPECT_EQ(std::count(vga.begin() + 6, vga.end(), 0), 762);

    // Mixes what such a text may hold: CRLF line ends, header fields, a comment, a blank line,
    // padded numbers and a colour name after a tab.
    PaletteReadResult gpl = read(text("GIMP Palette\r\nName: x\r\nColumns: 4\r\n# note\r\n\r\n  1   2   3\tRed\r\n4 5 6\r\n"));
    ASSERT_TRUE(gpl.ok) << gpl.error;
    EXPECT_EQ(gpl.palette.count, 2u);
    EXPECT_EQ(gpl.palette.colours[1], (Rgb8{4, 5, 6}));
}

TEST(PaletteFormats, FormatIsToldByContentAndSize) {
    // The two differ in one byte: a single 64 among the 63s is enough to make the content vga8
    // instead of vga.
    std::vector<uint8_t> six(768, 63), eight(768, 63);
    eight[500] = 64;
    // An empty given leaves the format to detection. The message needs to be just a part of the
    // error, and is not looked at when found holds a format.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<PaletteFormat> given;
        std::optional<PaletteFormat> found;  // nothing: refused
        const char* message;
    };
    const Case cases[] = {
        {"all values 0-63", six, {}, PaletteFormat::vga, ""},
        {"a value above 63", eight, {}, PaletteFormat::vga8, ""},
        {"6-bit given as vga8", six, PaletteFormat::vga8, PaletteFormat::vga8, ""},
        {"8-bit given as vga", eight, PaletteFormat::vga, {}, "byte 500 is 64, above 63"},
        {"767 bytes", std::vector<uint8_t>(767, 1), {}, {}, "not a palette this tool knows (767 bytes)"},
        {"769 bytes without the marker", std::vector<uint8_t>(769, 1), {}, {}, "(769 bytes)"},
        {"767 bytes given as vga", std::vector<uint8_t>(767, 1), PaletteFormat::vga, {}, "a vga palette is 768 bytes, this one 767"},
        {"empty", {}, {}, {}, "empty file"},
        {"JASC count above 256", text("JASC-PAL\r\n0100\r\n257\r\n"), {}, {}, "line 3: the colour count must be 1-256"},
        {"JASC ends early", text("JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n"), {}, {}, "ends after 1 of its 3 colours"},
        {"JASC value above 255", text("JASC-PAL\n0100\n1\n1 256 3\n"), {}, {}, "line 4: expected three values 0-255"},
        {"JASC extra colours", text("JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n"), {}, {}, "line 5: more colours than the count 1"},
        {"GIMP without colours", text("GIMP Palette\n#\n"), {}, {}, "no colours"},
        {"text given as vga", text("GIMP Palette\n1 2 3\n"), PaletteFormat::vga, {}, "a vga palette is 768 bytes"},
        {"a PNG", text("\x89PNG\r\n\x1a\n...."), {}, {}, "not a palette this tool knows (12 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaletteReadResult result = read(c.bytes, c.given);
        ASSERT_EQ(result.ok, c.found.has_value()) << result.error;
        if (c.found) EXPECT_EQ(result.format, *c.found);
        else EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
    std::string many = "GIMP Palette\n";
    for (int i = 0; i < 257; ++i) many += "1 2 3\n";
    PaletteReadResult result = read(text(many));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "line 258: more than 256 colours");
}

TEST(PalconvProgram, ConvertsAndRefusesWithTheFileNamed) {
    TempDirectory dir;
    dir.file("ZOV.PAL", written(exact_palette(), PaletteFormat::vga));
    // No option names a format here: the output becomes gpl for the name zov.gpl, and vga for
    // BACK.PAL in the next run.
    ProcessRun run = run_tool("palconv", dir, {"ZOV.PAL", "zov.gpl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ZOV.PAL (vga, 256 colours) -> zov.gpl (gpl, " + std::to_string(dir.read("zov.gpl").size()) +
                           " bytes)\n");
    run = run_tool("palconv", dir, {"zov.gpl", "BACK.PAL"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("BACK.PAL"), dir.read("ZOV.PAL"));
    // An option may stand before or after the file names, with its value joined by = or as the
    // next argument.
    run = run_tool("palconv", dir, {"--from=vga", "ZOV.PAL", "zov.jasc", "--to", "jasc"});
    EXPECT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match at the start alone, so this asks whether the file begins
    // with that text.
    EXPECT_EQ(dir.read("zov.jasc").rfind("JASC-PAL\r\n0100\r\n256\r\n", 0), 0u);

    // One byte short of a 768-byte palette.
    dir.write("short.pal", std::string(767, '\1'));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"short.pal", "x.pal"},
         "palconv: short.pal: not a palette this tool knows (767 bytes): expected 768 bytes of VGA colours, a PCX "
         "palette, JASC-PAL or GIMP palette text\n"},
        {{"gone.pal", "x.pal"}, "palconv: gone.pal: No such file or directory\n"},
        {{"ZOV.PAL"}, "palconv: give an input and an output file (palconv --help shows the usage)\n"},
        {{"ZOV.PAL", "x.pal", "--to", "pcx"}, "palconv: --to must be one of vga|vga8|jasc|gpl (palconv --help shows the usage)\n"},
        {{"ZOV.PAL", "x.pal", "--from", "bmp"},
         "palconv: --from must be one of vga|vga8|jasc|gpl|pcx (palconv --help shows the usage)\n"},
        {{"ZOV.PAL", "ZOV.PAL"}, "palconv: the output would replace the input, ZOV.PAL (palconv --help shows the usage)\n"},
        {{"ZOV.PAL", "x.pal", "-q"}, "palconv: unknown option -q (palconv --help shows the usage)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run = run_tool("palconv", dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    // Several of the refused runs name x.pal as their output, and none may leave it behind.
    EXPECT_FALSE(dir.exists("x.pal"));
}

}  // namespace
