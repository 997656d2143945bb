// PNG2ICN: an indexed PNG's indices become the iconfile byte for byte, its
// palette a 256-entry palfile; the PNGs it cannot take are refused with a
// message that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "png2icn.h"
#include "png_fixtures.h"
#include "tool_runner.h"

namespace {

// Checks the conversion of indexed PNGs at two levels: icon_from_png called in memory through
// convert, then the png2icn program run on files in a temporary directory. The PNGs come mostly
// from patterned_picture, whose indices and palette are known, so results are compared with the
// picture they were made from. The in-memory tests cover pixels, palette, transparency, the mask
// swap and refusals. The program tests cover the printed text, the files written, and what becomes
// of earlier files when a run succeeds or fails. Without a mask, convert leaves the mask value to
// the PNG's transparent entry.
IconFromPng convert(const std::vector<uint8_t>& png, std::optional<uint8_t> mask = std::nullopt) {
    return icon_from_png(png.data(), png.size(), mask);
}

TEST(IconFromPng, KeepsTheIndicesAndPaletteOfEveryBitDepth) {
    for (int depth : {1, 2, 4, 8})
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE("bit depth " + std::to_string(depth) + (interlaced ? ", interlaced" : ""));
        PngPicture picture = patterned_picture(depth, 13, 5);  // 13: the last byte of a row is part-filled
        // Interlacing changes the order in which the file stores the pixels, so the indices must
        // come out the same with and without it.
        picture.interlaced = interlaced;
        IconFromPng icon = convert(png_bytes(picture));
        ASSERT_TRUE(icon.ok) << icon.error;
        EXPECT_EQ(icon.width, 13u);
        EXPECT_EQ(icon.height, 5u);
        EXPECT_EQ(icon.bit_depth, depth);
        EXPECT_EQ(icon.pixels, picture.indices);
        // The picture has no alpha values, so the mask falls back to index 0.
        EXPECT_EQ(icon.mask_value, 0);
        // Entries past the PNG's own palette must be black: at bit depth 2 the PNG has 4 colours,
        // and entries 4-255 are filled up.
        for (size_t i = 0; i < PALETTE_ENTRIES; ++i) {
            Rgb8 expected = i < picture.palette.size() ? picture.palette[i] : Rgb8{};
            ASSERT_EQ(icon.palette.colours[i], expected) << "entry " << i;
        }
    }
}

TEST(IconFromPng, HeroSampleKeepsColourSevenLightGrey) {
    std::string png = read_whole_file(std::string(ZOV_SOURCE_DIR) + "/samples/HERO.png");
    IconFromPng icon = convert(std::vector<uint8_t>(png.begin(), png.end()));
    ASSERT_TRUE(icon.ok) << icon.error;
    EXPECT_EQ(icon.width, 24u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.bit_depth, 4);
    EXPECT_EQ(icon.png_transparent, 0);
    EXPECT_EQ(icon.palette.colours[7], (Rgb8{170, 170, 170}));  // ZOVSHOW's text colour, as the VGA's default has it
}

TEST(IconFromPng, TransparentIndexIsTheOneFullyTransparentEntry) {
    // alpha lists the tRNS values from palette entry 0 on. several is set when more than one entry
    // is fully transparent, and index 0 is then taken.
    struct Case {
        std::vector<uint8_t> alpha;
        int transparent;
        bool several;
    };
    const Case cases[] = {
        {{}, 0, false},                   // no tRNS
        {{255, 255, 0}, 2, false},        // exactly one
        {{255, 0, 128, 255}, 1, false},   // a half-transparent entry does not count
        {{255, 128}, 0, false},           // none fully transparent
        {{255, 0, 0}, 0, true},           // two: index 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.alpha));
        // Bit depth 4 gives 16 palette entries, more than any list here has values; by the PNG
        // standard the entries without a value are opaque.
        IconFromPng icon = convert(png_bytes(patterned_picture(4, 8, 3, c.alpha)));
        ASSERT_TRUE(icon.ok) << icon.error;
        EXPECT_EQ(icon.png_transparent, c.transparent);
        EXPECT_EQ(icon.mask_value, c.transparent);
        EXPECT_EQ(icon.several_transparent, c.several);
    }
}

TEST(IconFromPng, MaskOptionSwapsTheTwoIndicesInPixelsAndPalette) {
    PngPicture picture = patterned_picture(2, 9, 4, {255, 255, 0});  // index 2 transparent
    // A picture of bit depth 2 has 4 colours, so 200 lies outside its palette and the swap moves
    // the transparent colour to an entry that no pixel used.
    IconFromPng icon = convert(png_bytes(picture), uint8_t(200));
    ASSERT_TRUE(icon.ok) << icon.error;
    EXPECT_EQ(icon.mask_value, 200);
    for (size_t i = 0; i < picture.indices.size(); ++i) {
        // Just one half of the swap shows in the pixels: 2 becomes 200, but no pixel holds 200 to
        // become 2, as the indices stop at 3.
        uint8_t expected = picture.indices[i] == 2 ? 200 : picture.indices[i];
        ASSERT_EQ(icon.pixels[i], expected) << "pixel " << i;
    }
    EXPECT_EQ(icon.palette.colours[200], picture.palette[2]);
    EXPECT_EQ(icon.palette.colours[2], Rgb8{});  // entry 200 was past the PNG's palette: black

    // Asking for the index that is already transparent must change nothing.
    IconFromPng same = convert(png_bytes(picture), uint8_t(2));
    EXPECT_EQ(same.pixels, picture.indices);
}

TEST(IconFromPng, RefusesWhatIsNotAnIndexedPngItCanTake) {
    std::vector<uint8_t> good = png_bytes(patterned_picture(8, 16, 16));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    // An IEND chunk is 12 bytes long: length, type and CRC of 4 bytes each, with no data between
    // them.
    std::vector<uint8_t> no_end(good.begin(), good.end() - 12);  // IEND cut off
    std::vector<uint8_t> bad_crc = good;
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes and the next chunk's length takes 4,
    // so byte 40 is the last letter of that chunk's type, which its CRC covers.
    bad_crc[40] ^= 0xFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"RGB", direct_colour_png(PNG_FORMAT_RGB, 4, 4), "is an RGB PNG, not an indexed one: save it in indexed mode"},
        {"RGBA", direct_colour_png(PNG_FORMAT_RGBA, 4, 4), "is an RGBA PNG"},
        {"grey", direct_colour_png(PNG_FORMAT_GRAY, 4, 4), "is a greyscale PNG"},
        {"too wide", png_bytes(patterned_picture(1, 257, 2)), "is 257 pixels wide; zov compiles icons 1-256 pixels wide"},
        {"truncated", truncated, "is damaged"},
        {"no IEND", no_end, "is damaged"},
        {"damaged chunk", bad_crc, "is damaged"},
        {"empty", {}, "is empty"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "is not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The PNG makers return an empty vector when they fail. This stops a broken fixture from
        // being judged as a refusal.
        ASSERT_FALSE(c.bytes.empty() && std::string(c.what) != "empty");
        IconFromPng icon = convert(c.bytes);
        EXPECT_FALSE(icon.ok);
        EXPECT_NE(icon.error.find(c.message), std::string::npos) << icon.error;
    }
    // The widest icon accepted, one pixel below the refused 257.
    EXPECT_TRUE(convert(png_bytes(patterned_picture(1, 256, 2))).ok);
}

TEST(Png2IcnProgram, WritesTheFilesAndPrintsTheZovCommand) {
    TempDirectory dir;
    // The fourth alpha value is the one that is 0, so index 3 is transparent and the printed zov
    // command must carry -M3.
    dir.file("Sprite.png", png_bytes(patterned_picture(4, 24, 32, {255, 255, 255, 0})));
    ProcessRun run = run_tool("png2icn", dir, {"Sprite.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Sprite.png: 24 x 32 pixels, 4 bits per pixel, 16 colours, transparent index 3\n"
              "wrote Sprite.ICN (768 bytes) and Sprite.PAL (vga palette, 768 bytes)\n"
              "compile it with: zov Sprite.ICN -W24 -M3\n"
              "then show it with: zovshow Sprite.ZOV Sprite.PAL\n");
    // One byte per pixel: 24 x 32 = 768. The palfile has the same size for another reason, 256
    // colours of 3 bytes.
    EXPECT_EQ(dir.read("Sprite.ICN").size(), 768u);
    std::string palette = dir.read("Sprite.PAL");
    ASSERT_EQ(palette.size(), 768u);
    // A vga palette holds 6-bit values. The cast matters where char is signed: without it a byte
    // above 127 would be negative and pass.
    for (char value : palette) EXPECT_LE(uint8_t(value), 63);

    PngPicture dark = patterned_picture(4, 8, 8);
    // The pattern gives entry 7 the bright colour (49, 248, 96), so it is darkened by hand to
    // bring out the note.
    dark.palette[7] = {10, 10, 10};
    dir.file("Dark.png", png_bytes(dark));
    run = run_tool("png2icn", dir, {"Dark.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("note: palette entry 7 is dark (10, 10, 10): zovshow writes its two text lines in that "
                           "colour\n"), std::string::npos) << run.out;

    dir.file("Square.png", png_bytes(patterned_picture(8, 16, 16)));
    // The directory out does not exist, and the tool must report that and not create it.
    run = run_tool("png2icn", dir, {"Square.png", "-o", "out/SQ.ICN", "-p", "SQ.gpl", "--palette-format", "gpl"});
    ASSERT_FALSE(dir.exists("out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "png2icn: out/SQ.ICN: No such file or directory\n");
    // The same options with their values joined on, as -oSQ.ICN and --palette-format=gpl.
    run = run_tool("png2icn", dir, {"Square.png", "-oSQ.ICN", "-p", "SQ.gpl", "--palette-format=gpl", "-M", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A 16-pixel icon with mask 0 gets a command without -W or -M, unlike the 24-pixel sprite
    // above.
    EXPECT_NE(run.out.find("compile it with: zov SQ.ICN\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("zovshow"), std::string::npos);  // zovshow reads vga palettes only
    EXPECT_EQ(dir.read("SQ.gpl").rfind("GIMP Palette\n", 0), 0u);
}

// Earlier files are replaced whole and keep their permissions; nothing of
// the temporary files is left beside them.
TEST(Png2IcnProgram, ReplacesEarlierFilesKeepingTheirPermissions) {
    namespace fs = std::filesystem;
    TempDirectory dir;
    dir.file("Hero.png", png_bytes(patterned_picture(8, 4, 4)));
    dir.write("Hero.ICN", "old");
    dir.write("Hero.PAL", "old");
    // Owner-only access is not what a new file gets under a usual umask, so a replacement that
    // lost the old permissions would be noticed below.
    fs::permissions(dir / "Hero.ICN", fs::perms::owner_read | fs::perms::owner_write);
    ProcessRun run = run_tool("png2icn", dir, {"Hero.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("Hero.ICN").size(), 16u);
    EXPECT_EQ(dir.read("Hero.PAL").size(), 768u);
    EXPECT_EQ(fs::status(dir / "Hero.ICN").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Hero.png, Hero.ICN and Hero.PAL; a fourth entry would be a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
}

TEST(Png2IcnProgram, ErrorsNameTheFileAndLeaveOutputsAlone) {
    TempDirectory dir;
    dir.file("rgb.png", direct_colour_png(PNG_FORMAT_RGB, 4, 4));
    // An earlier output with known content, to show that the failed runs leave it as it was.
    dir.write("rgb.ICN", "old");
    // This PNG converts without error, so its case gets as far as writing and fails at the
    // palette's path.
    dir.file("good.png", png_bytes(patterned_picture(2, 4, 4)));
    dir.write("good.ICN", "old");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"rgb.png"}, "png2icn: rgb.png is an RGB PNG, not an indexed one: save it in indexed mode (a palette of at "
                      "most 256 colours)\n"},
        {{"missing.png"}, "png2icn: missing.png: No such file or directory\n"},
        {{}, "png2icn: no PNG given (png2icn --help shows the usage)\n"},
        {{"a.png", "b.png"}, "png2icn: one PNG at a time: a.png and b.png (png2icn --help shows the usage)\n"},
        {{"rgb.png", "-M256"}, "png2icn: -M takes a mask value 0-255 (png2icn --help shows the usage)\n"},
        {{"rgb.png", "--palette-format", "pcx"},
         "png2icn: --palette-format must be one of vga|vga8|jasc|gpl (png2icn --help shows the usage)\n"},
        {{"rgb.png", "-o", "rgb.png"}, "png2icn: writing rgb.png would replace the PNG itself (png2icn --help shows the usage)\n"},
        {{"rgb.png", "-o", "X", "-p", "X"},
         "png2icn: the iconfile and the palette would be the same file, X (png2icn --help shows the usage)\n"},
        {{"rgb.png", "-x"}, "png2icn: unknown option -x (png2icn --help shows the usage)\n"},
        {{"good.png", "-p", "nowhere/good.PAL"}, "png2icn: nowhere/good.PAL: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessRun run = run_tool("png2icn", dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        // A failed run must not report a file as written.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(dir.read("rgb.ICN"), "old");
    EXPECT_EQ(dir.read("good.ICN"), "old");  // the palette could not be written, so neither file is
    // No palette was there before the runs, so none may be there after them.
    EXPECT_FALSE(dir.exists("rgb.PAL"));
}

}  // namespace
