// ZOVINFO: what an image holds, its listing, the picture the emulated PC
// draws from it and its 386/486 estimate; and a clear refusal of anything
// that is not an image.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "blit_estimate.h"
#include "code_generator.h"
#include "disassembler.h"
#include "image_analysis.h"
#include "image_format.h"
#include "image_render.h"
#include "png_fixtures.h"
#include "test_bytes.h"
#include "tool_runner.h"

namespace {

// Tests the image code from single instructions up to whole program runs. compiled turns pixels
// into an image with zov's own generator and analysed reads it back; that analysis then goes with
// the same bytes to render_image and estimate_blit, so it has to be made first. Hand-written hex
// and altered images supply what the generator does not write. The later tests run the built tools
// in temporary directories and compare exit status, printed text and files. By default compiled
// makes a non-planar image with stores of up to 32 bits and mask 0.
std::vector<uint8_t> compiled(std::vector<uint8_t> pixels, int width, int height, int16_t plane_mode = 1,
                              int16_t instruction_size = 32, uint8_t mask = 0) {
    // The size is known only after compiling, so the buffer starts at the largest size an image
    // can have and is cut down afterwards.
    std::vector<uint8_t> output(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(output.data(), pixels.data(), width, height, mask, plane_mode, instruction_size);
    output.resize(size_t(size));
    return output;
}

ImageAnalysis analysed(const std::vector<uint8_t>& bytes) { return analyse_image(bytes.data(), bytes.size()); }

std::vector<uint8_t> random_bytes(size_t count, unsigned seed) {
    // The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on each
    // platform and a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

TEST(Disassembler, NamesEveryFormImagesHold) {
    struct Case {
        const char* hex;
        const char* text;
    };
    // Offsets and values are stored low byte first: C7 85 02 00 03 04 has offset 0x0002 and value
    // 0x0403. In the second byte, 45 announces a signed one-byte offset and 85 a two-byte one,
    // which is why column 0x7F fits the short form, 0x80 needs the long one and FF reads as -0x01.
    // The prefix 66 turns a word store into a doubleword store.
    const Case cases[] = {
        {"C6 45 7F 05", "mov byte [di+0x7f], 0x05"},
        {"C6 85 80 00 05", "mov byte [di+0x0080], 0x05"},
        {"C7 85 02 00 03 04", "mov word [di+0x0002], 0x0403"},
        {"66 C7 45 01 01 02 03 04", "mov dword [di+0x01], 0x04030201"},
        {"66 C7 85 C8 00 01 02 03 04", "mov dword [di+0x00c8], 0x04030201"},
        {"03 FB", "add di, bx"},
        {"8B CF", "mov cx, di"},
        {"C1 EF 02", "shr di, 2"},
        {"80 E1 03", "and cl, 0x03"},
        {"B4 11", "mov ah, 0x11"},
        {"D2 C4", "rol ah, cl"},
        {"88 E5", "mov ch, ah"},
        {"BA C4 03", "mov dx, 0x03c4"},
        {"D0 C5", "rol ch, 1"},
        {"EF", "out dx, ax"},
        {"80 FD 11", "cmp ch, 11h"},
        {"75 01", "jne 0x0003"},
        {"46", "inc si"},
        {"CB", "retf"},
        {"90", "nop"},
        {"C6 45 FF 01", "mov byte [di-0x01], 0x01"},
        {"C6 05 01", "mov byte [di], 0x01"},
        {"0F FF", "db 0x0f  (unknown)"},
        {"C6 4D 00 05", "db 0xc6  (unknown)"},       // C6 with a reg field other than 0
        {"C7 85 00", "db 0xc7  (unknown)"},          // cut short
        {"66", "db 0x66  (unknown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        std::vector<uint8_t> bytes = from_hex(c.hex);
        // Decoded as if at offset 0, which matters for jne: its target counts from the next
        // instruction, so 75 01 leads to 0 + 2 + 1 = 0x0003.
        Instruction in = decode_instruction(bytes.data(), bytes.size(), 0);
        std::string expected = c.text;
        // The table writes this operand as 11h, but the disassembler prints it in the 0x style, so
        // the expected text is exchanged here.
        if (expected == "cmp ch, 11h") expected = "cmp ch, 0x11";
        EXPECT_EQ(in.text, expected);
        // An unknown byte is listed alone as db, so its length is 1 even when more bytes follow:
        // 0F FF yields 0x0f and leaves FF for the next call.
        EXPECT_EQ(in.length, expected.rfind("db ", 0) == 0 ? 1u : bytes.size());
    }
}

TEST(Disassembler, ListsAnyBytesWithoutReadingPastThem) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<uint8_t> bytes = random_bytes(300, seed);
        uint32_t offset = 0;
        while (offset < bytes.size()) {
            Instruction in = decode_instruction(bytes.data(), bytes.size(), offset);
            // A length of 0 would keep this loop from ending. The next check catches an
            // instruction that is cut off by the end of the bytes but still counts the part that
            // is not there.
            ASSERT_GE(in.length, 1u);
            ASSERT_LE(offset + in.length, bytes.size());
            offset += in.length;
        }
    }
}

TEST(ImageAnalysis, CountsWhatTheStoresWriteAndKnowsZovsOwnOutput) {
    // Expected results of an analysis. row_steps counts the moves to a next row in the code, so a
    // linear image of 2 rows has 1.
    struct Case {
        const char* what;
        std::vector<uint8_t> pixels;
        int width, height;
        int16_t plane_mode, instruction_size;
        StoreCounts stores;
        uint32_t opaque, row_steps;
    };
    std::vector<uint8_t> wide(200, 7);
    // In 3 x 2 the mask pixel splits row 0 into two byte stores, while row 1 takes a word for 7, 8
    // and a byte for 9: 3 bytes, 1 word, 5 opaque pixels. The 200 pixels need 50 doublewords, 32
    // at columns 0-124 with the short offset and 18 with the long one. Planar 8 x 1 has two
    // neighbouring bytes on each of 4 planes, hence 4 words. The planar mask has no stores but
    // still steps once per plane.
    const Case cases[] = {
        {"1 x 1 mask", {0}, 1, 1, 1, 32, {}, 0, 0},
        {"3 x 2", {5, 0, 6, 7, 8, 9}, 3, 2, 1, 32, {3, 0, 1, 0, 0}, 5, 1},
        {"4 x 1 bytes", {1, 2, 3, 4}, 4, 1, 1, 8, {4, 0, 0, 0, 0}, 4, 0},
        {"200 wide", wide, 200, 1, 1, 32, {0, 0, 0, 32, 18}, 200, 0},
        {"planar 8 x 1", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, 4, 32, {0, 0, 4, 0, 0}, 8, 0},
        {"planar 4 x 2 mask", std::vector<uint8_t>(8, 0), 4, 2, 4, 16, {}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = compiled(c.pixels, c.width, c.height, c.plane_mode, c.instruction_size);
        ImageAnalysis a = analysed(image);
        ASSERT_TRUE(a.is_image) << a.problem;
        EXPECT_EQ(a.planar, c.plane_mode == 4);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(a.stores.byte_short, c.stores.byte_short);
        EXPECT_EQ(a.stores.word, c.stores.word);
        EXPECT_EQ(a.stores.dword_short, c.stores.dword_short);
        EXPECT_EQ(a.stores.dword_long, c.stores.dword_long);
        EXPECT_EQ(a.opaque_pixels, c.opaque);
        EXPECT_EQ(a.row_steps, c.row_steps);
        // gtest evaluates the streamed part on failure alone, and the list then has a first note
        // to print.
        EXPECT_TRUE(a.notes.empty()) << a.notes[0];
        EXPECT_TRUE(a.exact) << a.rebuild_note;
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            // A 0 is the mask and leaves no store in the image, so there is nothing to read back
            // for it.
            if (c.pixels[i] != 0) {
                ASSERT_EQ(a.pixels[i], c.pixels[i]) << "pixel " << i;
            }
        }
    }
}

TEST(ImageAnalysis, TellsAnImageZovWouldNotWrite) {
    std::vector<uint8_t> image = compiled({1, 2, 0, 3, 4, 5}, 6, 1, 1, 16);  // C7 85 00 00 01 02, C7 85 03 00 03 04, C6 45 05 05
    // rebuild_note and note are parts of the expected texts. A null note means that the case does
    // not look at the notes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* rebuild_note;
        const char* note;
    };
    std::vector<uint8_t> swapped = image;  // the two word stores in the other order
    // Both word stores are 6 bytes long, so exchanging bytes 0-5 and 6-11 leaves valid code that
    // draws the same picture. Both begin with C7 85, so the first difference is the offset byte at
    // 0x0002.
    std::copy(image.begin(), image.begin() + 6, swapped.begin() + 6);
    std::copy(image.begin() + 6, image.begin() + 12, swapped.begin());
    std::vector<uint8_t> taller = image;
    // The trailer is the last 4 bytes, width and then height, low byte first, so size - 2 is the
    // low byte of the height.
    taller[taller.size() - 2] = 2;
    std::vector<uint8_t> outside = image;
    // The second store begins at byte 6 and its offset at byte 8. Column 9 lies past the width of
    // 6.
    outside[8] = 9;  // the second word store's column
    std::vector<uint8_t> not_padding = image;
    // The code takes 6 + 6 + 4 bytes of stores and 1 of retf, 17 in all, and three nops fill it up
    // to 20. size - 5 is the last of them, just before the trailer.
    not_padding[not_padding.size() - 5] = 0xCC;
    const Case cases[] = {
        {"stores out of order", swapped, "they differ from offset 0x0002 on", nullptr},
        {"trailer height 2", taller, "it holds what zov never writes (see the notes)", "the code steps through 1 rows, the trailer gives a height of 2"},
        {"a store past the width", outside, "it holds what zov never writes (see the notes)", "some stores write outside the width and height"},
        {"no padding", not_padding, "it holds what zov never writes (see the notes)", "not padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageAnalysis a = analysed(c.bytes);
        // The altered bytes must still be accepted as an image; what falls is the claim that zov
        // would write them.
        ASSERT_TRUE(a.is_image) << a.problem;
        EXPECT_FALSE(a.exact);
        EXPECT_NE(a.rebuild_note.find(c.rebuild_note), std::string::npos) << a.rebuild_note;
        if (c.note) {
            ASSERT_EQ(a.notes.size(), 1u);
            EXPECT_NE(a.notes[0].find(c.note), std::string::npos) << a.notes[0];
        }
    }
}

TEST(ImageAnalysis, RefusesWhatIsNotAnImage) {
    std::vector<uint8_t> png = png_bytes(patterned_picture(4, 8, 8));
    std::vector<uint8_t> bad_prologue = compiled({1, 2, 3, 4}, 4, 1, 4);
    // The changed byte lies in the prologue, the fixed code at the start of a planar image.
    bad_prologue[5] = 0x90;
    // Two byte stores and a 1 x 1 trailer. With 12 bytes the size is acceptable, so the missing CB
    // is left as the reason to refuse it.
    std::vector<uint8_t> no_return = from_hex("C6 45 00 01 C6 45 01 02 01 00 01 00");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    // The sizes are chosen to reach the check that is meant. The text has 12 bytes, a multiple of
    // 4, and is refused at its first byte, h or 0x68. The image that is too large goes 4 bytes
    // over the limit, so that its size is still a multiple of 4.
    const Case cases[] = {
        {"empty", {}, "is empty"},
        {"a PNG", png, "is a PNG file, not a precompiled image"},
        {"random bytes", random_bytes(1000, 7), "is not a precompiled image: it has bytes no image holds at offset"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "bytes no image holds at offset 0x0000 (68)"},
        {"5 bytes", {0xCB, 0x90, 0x90, 1, 0}, "is 5 bytes: an image is a multiple of 4 bytes, at least 8"},
        {"too large", std::vector<uint8_t>(MAX_IMAGE_SIZE + 4, 0x90), "more than the 65536 an image can be"},
        {"planar prologue damaged", bad_prologue, "its prologue is not the one images hold"},
        {"no far return", no_return, "no far return (CB) before its trailer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageAnalysis a = analysed(c.bytes);
        EXPECT_FALSE(a.is_image);
        EXPECT_NE(a.problem.find(c.problem), std::string::npos) << a.problem;
        // A failed analysis must stop both the rendering and the estimate, so that bytes which are
        // no image are not treated as code.
        EXPECT_FALSE(render_image(c.bytes.data(), c.bytes.size(), a, 0).ok);
        EXPECT_FALSE(estimate_blit(c.bytes.data(), c.bytes.size(), a, {}).ok);
    }
}

TEST(ImageRender, DrawsTheStoredPixelsOverTheBlankIndex) {
    struct Case {
        const char* what;
        int width, height;
        int16_t plane_mode;
    };
    // The planar cases use widths that divide by 4, so each row has equally many pixels on every
    // plane.
    const Case cases[] = {{"linear", 13, 7, 1}, {"planar", 12, 7, 4}, {"taller than the screen", 3, 300, 1},
                          {"planar, taller than the screen", 8, 900, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pattern begins with index 0, so each case has at least one pixel that the image
        // leaves alone.
        std::vector<uint8_t> pixels = patterned_picture(8, uint32_t(c.width), uint32_t(c.height)).indices;
        std::vector<uint8_t> image = compiled(pixels, c.width, c.height, c.plane_mode);
        ImageAnalysis a = analysed(image);
        ASSERT_TRUE(a.is_image) << a.problem;
        RenderResult render = render_image(image.data(), image.size(), a, 0);
        ASSERT_TRUE(render.ok) << render.error;
        EXPECT_EQ(render.pixels, pixels);  // index 0 is the mask: the blank shows through where it was
        EXPECT_EQ(render.default_palette[7], (Rgb8{170, 170, 170}));
    }
}

TEST(ImageRender, RowsWiderThanTheScreenStayApart) {
    // 400 x 2: a byte store at column 350 of row 0 and one at column 0 of row 1.
    std::vector<uint8_t> image = from_hex("C6 85 5E 01 05 03 FB C6 45 00 06 CB 90 01 02 00");
    // In the bytes above, 5E 01 is column 0x015E = 350 and 03 FB steps to the next row. The 90
    // after CB is not padding: the code is 12 bytes long and needs none, so 90 01 is already the
    // trailer's width, 0x0190 = 400.
    ImageAnalysis a = analysed(image);
    ASSERT_TRUE(a.is_image) << a.problem;
    RenderResult render = render_image(image.data(), image.size(), a, 0);
    ASSERT_TRUE(render.ok) << render.error;
    // The result is packed at the image's own width, 400 x 2 = 800 pixels, so column 0 of row 1 is
    // entry 400 whatever the length of a screen row.
    std::vector<uint8_t> expected(800, 0);
    expected[350] = 5;
    expected[400] = 6;
    EXPECT_EQ(render.pixels, expected);
}

TEST(BlitEstimate, FollowsTheCodeTheImageRunsAtX) {
    std::vector<uint8_t> dword = compiled({1, 2, 3, 4}, 4, 1);       // 66 C7 45 00 .. CB
    std::vector<uint8_t> planar = compiled({0, 0, 0, 0}, 4, 1, 4);  // prologue, four plane headers, CB
    struct Case {
        const char* what;
        const std::vector<uint8_t>* image;
        uint32_t x;
        uint64_t clocks_386, clocks_486;
        uint32_t crossing, writes;
    };
    // The clocks are written as sums so that the parts can be checked. For the doubleword the last
    // term is the retf, 18 on the 386 and 13 on the 486, and the terms before it are the store. At
    // x = 1 and x = 2 the store crosses a 4-byte boundary, which adds 2 and 3 clocks. The video
    // writes are those of 16-bit accesses: two words at x = 0 and x = 2, but a byte, a word and a
    // byte at x = 1.
    const Case cases[] = {
        {"doubleword, aligned", &dword, 0, 2 + 18, 1 + 1 + 13, 0, 2},
        {"doubleword at x = 1", &dword, 1, 2 + 2 + 18, 1 + 1 + 3 + 13, 1, 3},
        {"doubleword at x = 2", &dword, 2, 2 + 2 + 18, 1 + 1 + 3 + 13, 1, 2},
        // Prologue 23/14, plane 0 header 15/18, each later header 31/26 when its jne skips inc si
        // and 27/25 when the plane bit comes back to plane 0, retf 18/13.
        {"planar, start plane 0", &planar, 0, 23 + 15 + 3 * 31 + 18, 14 + 18 + 3 * 26 + 13, 0, 0},
        {"planar, start plane 1", &planar, 1, 23 + 15 + 2 * 31 + 27 + 18, 14 + 18 + 2 * 26 + 25 + 13, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageAnalysis a = analysed(*c.image);
        EstimateSettings settings;
        settings.x = c.x;
        BlitEstimate e = estimate_blit(c.image->data(), c.image->size(), a, settings);
        ASSERT_TRUE(e.ok) << e.error;
        // Entry 0 holds the 386's result and entry 1 the 486's.
        EXPECT_EQ(e.processors[0].clocks, c.clocks_386);
        EXPECT_EQ(e.processors[1].clocks, c.clocks_486);
        EXPECT_EQ(e.processors[0].crossing_stores, c.crossing);
        EXPECT_EQ(e.video_writes, c.writes);
    }
}

// The route a person takes: an indexed PNG from a pixel editor, png2icn,
// zov, and zovinfo --png back to a PNG of the same indices.
TEST(SpriteToolsRoute, IndexedPngComesBackWithTheSameIndices) {
    for (int depth : {1, 2, 4, 8})
        for (int plane_mode : {1, 4}) {
            SCOPED_TRACE("bit depth " + std::to_string(depth) + ", plane mode " + std::to_string(plane_mode));
            TempDirectory dir;
            // 12 divides by the 4 planes. The linear runs keep 13, which leaves the last byte of a
            // PNG row part-filled at the depths below 8.
            uint32_t width = plane_mode == 4 ? 12 : 13;
            PngPicture picture = patterned_picture(depth, width, 6, {0});  // index 0 transparent
            dir.file("ART.png", png_bytes(picture));
            ProcessRun run = run_tool("png2icn", dir, {"ART.png"});
            ASSERT_EQ(run.status, 0) << run.err;
            run = run_tool("zov", dir, {"ART.ICN", "-W" + std::to_string(width), "-P" + std::to_string(plane_mode)});
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            // ART.PAL is the palette png2icn wrote in the first step, so BACK.png gets colours
            // that can be compared with the original ones.
            run = run_tool("zovinfo", dir, {"ART.ZOV", "--png", "BACK.png", "--pal", "ART.PAL"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("exactly what zov writes for these pixels: yes"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("index 0 marks the pixels the image leaves alone"), std::string::npos) << run.out;

            std::string back = dir.read("BACK.png");
            PngReadResult read = read_indexed_png(reinterpret_cast<const uint8_t*>(back.data()), back.size());
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.picture.width, width);
            EXPECT_EQ(read.picture.height, 6u);
            EXPECT_EQ(read.picture.indices, picture.indices);
            EXPECT_EQ(single_transparent_index(read.picture), 0);
            // The palfile holds 256 colours, so the PNG comes back with a full palette whatever
            // bit depth it started with.
            ASSERT_EQ(read.picture.palette.size(), 256u);
            // Starts at 1 because entry 0 is the transparent one, whose colour is not compared.
            for (size_t i = 1; i < picture.palette.size(); ++i) {
                // A 6-bit step is 255 / 63, about 4, in 8-bit values, so rounding moves a channel
                // by at most 2, as 2 becomes 0, and three channels together by at most 6.
                const Rgb8 &original = picture.palette[i], &shown = read.picture.palette[i];
                // Through a 6-bit palfile: within the rounding of 6 bits.
                EXPECT_LE(std::abs(original.red - shown.red) + std::abs(original.green - shown.green) +
                              std::abs(original.blue - shown.blue), 6) << "entry " << i;
            }
        }
}

TEST(ZovinfoProgram, ReportsEverySampleAndRefusesWhatIsNoImage) {
    TempDirectory dir;
    const std::string samples = std::string(ZOV_SOURCE_DIR) + "/samples/";
    const std::vector<std::vector<std::string>> compiles = {
        {samples + "BALL.ICN"}, {samples + "SHIP.ICN", "-W48"}, {samples + "PANEL.ICN", "-W160", "-I16"},
        {samples + "RING.ICN", "-P4"}, {"HERO.ICN", "-W24"}};
    // Has to run before the loop: the last entry of compiles reads HERO.ICN from the temporary
    // directory, and this run makes it.
    ASSERT_EQ(run_tool("png2icn", dir, {samples + "HERO.png"}).status, 0);
    // zov's output lands in the temporary directory although most inputs lie in samples, so the
    // next run can name the images without a path.
    for (const auto& args : compiles) ASSERT_EQ(run_tool("zov", dir, args).status, 0);
    ProcessRun run = run_tool("zovinfo", dir, {"BALL.ZOV", "SHIP.ZOV", "PANEL.ZOV", "RING.ZOV", "HERO.ZOV", "--estimate"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("HERO.ZOV: non-planar image, 24 x 32 pixels, 964 bytes\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("RING.ZOV: planar image, 64 x 64 pixels,"), std::string::npos);
    size_t exact = 0, estimates = 0;
    // Counts matches: the loop step moves one past the last hit, so that the next search does not
    // find the same one again.
    for (size_t at = 0; (at = run.out.find("for these pixels: yes (zov -I", at)) != std::string::npos; ++at) ++exact;
    for (size_t at = 0; (at = run.out.find("80486DX: ", at)) != std::string::npos; ++at) ++estimates;
    // One confirmation and one 486 estimate for each of the five images.
    EXPECT_EQ(exact, 5u);
    EXPECT_EQ(estimates, 5u);
    EXPECT_NE(run.out.find("(x / 4 mod 4 sets the alignment of every row, x mod 4 the first plane)"), std::string::npos)
        << "the planar ring's estimate";
    EXPECT_NE(run.out.find("PANEL.ZOV:"), std::string::npos);
    // zovinfo has to work these options out from the image; they are the ones PANEL.ICN was
    // compiled with above.
    EXPECT_NE(run.out.find("yes (zov -I16 -W160)"), std::string::npos);

    // 4096 is a size an image could have, so the refusal has to come from the bytes themselves.
    dir.file("random.bin", random_bytes(4096, 3));
    dir.write("HERO.png", read_whole_file(samples + "HERO.png"));
    dir.write("empty.zov", "");
    // Only the start of the error output is compared, so a text that ends here without a line
    // break may go on.
    struct Case {
        std::vector<std::string> args;
        std::string err_start;
    };
    // ZOV.PAL is not in this directory: --pal without --png has to be refused before the palette
    // is looked for. BALL.ZOV does exist, so as a palette it is refused for its content.
    const Case cases[] = {
        {{"random.bin"}, "zovinfo: random.bin is not a precompiled image: it has bytes no image holds at offset"},
        {{"HERO.png"}, "zovinfo: HERO.png is a PNG file, not a precompiled image"},
        {{"empty.zov"}, "zovinfo: empty.zov is empty\n"},
        {{"gone.zov"}, "zovinfo: gone.zov: No such file or directory\n"},
        {{}, "zovinfo: no image given (zovinfo --help shows the usage)\n"},
        {{"BALL.ZOV", "HERO.ZOV", "--png", "x.png"}, "zovinfo: --png writes the picture of one image"},
        {{"BALL.ZOV", "--pal", "ZOV.PAL"}, "zovinfo: --pal is the palette of --png"},
        {{"BALL.ZOV", "--png", "BALL.ZOV"}, "zovinfo: writing BALL.ZOV would replace the image itself"},
        {{"BALL.ZOV", "--png", "x.png", "--pal", "BALL.ZOV"}, "zovinfo: BALL.ZOV: not a palette this tool knows"},
        {{"BALL.ZOV", "--x", "-1"}, "zovinfo: --x takes 0-65535"},
        {{"BALL.ZOV", "--bogus"}, "zovinfo: unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run = run_tool("zovinfo", dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    }
    EXPECT_FALSE(dir.exists("x.png"));

    // The listing is still printed for bytes that are no image, but the run ends with status 1 and
    // writes no picture.
    run = run_tool("zovinfo", dir, {"random.bin", "--disasm", "--estimate", "--png", "r.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("random.bin: 4096 bytes, listed as code:\n  0000  "), std::string::npos) << run.out;
    EXPECT_FALSE(dir.exists("r.png"));
}

// What the sprite tools read must be a regular file: a directory or a FIFO
// is refused at once with the system's text, never waited on.
TEST(SpriteTools, RefuseDirectoriesAndFifosWithTheSystemsText) {
    TempDirectory dir;
    // A valid image, so that the case with --pal gets as far as the FIFO given as its palette.
    dir.file("T.ZOV", compiled({5}, 1, 1));
    std::filesystem::create_directory(dir / "D");
    // A plain open of a FIFO for reading blocks until something opens it for writing. Nothing does
    // so here, so a tool that opened it that way would hang.
    ASSERT_EQ(mkfifo((dir / "F").c_str(), 0644), 0);
    // The expected texts are made with strerror, so they follow the wording of the system's C
    // library. The FIFO is reported with ESPIPE, the error for a seek on something that cannot
    // seek.
    const std::string is_directory = std::string(": ") + std::strerror(EISDIR) + "\n";
    const std::string is_fifo = std::string(": ") + std::strerror(ESPIPE) + "\n";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"png2icn", {"D"}, "png2icn: D" + is_directory},
        {"png2icn", {"F"}, "png2icn: F" + is_fifo},
        {"palconv", {"D", "x.pal"}, "palconv: D" + is_directory},
        {"palconv", {"F", "x.pal"}, "palconv: F" + is_fifo},
        {"zovinfo", {"D"}, "zovinfo: D" + is_directory},
        {"zovinfo", {"F"}, "zovinfo: F" + is_fifo},
        {"zovinfo", {"T.ZOV", "--png", "x.png", "--pal", "F"}, "zovinfo: F" + is_fifo},
    };
    for (const Case& c : cases) {
        // The inner parentheses are needed: they make a std::string first, while c.program + " "
        // alone would add two pointers, which C++ does not allow.
        SCOPED_TRACE(c.program + (" " + testing::PrintToString(c.args)));
        ProcessRun run = run_tool(c.program, dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(dir.exists("x.pal"));
    EXPECT_FALSE(dir.exists("x.png"));
}

TEST(ZovinfoProgram, ListsEveryInstructionAndTheTrailer) {
    TempDirectory dir;
    // The same 3 x 2 picture as in the analysis test, with the mask at column 1 of row 0.
    dir.file("T.ZOV", compiled({5, 0, 6, 7, 8, 9}, 3, 2));
    ProcessRun run = run_tool("zovinfo", dir, {"T.ZOV", "--disasm"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The word 0x0807 puts its low byte first, so 7 goes to column 0 and 8 to column 1. The code
    // ends after 0x15 = 21 bytes, three nops fill it up to 24, and the trailer follows at 0x18.
    const std::string listing =
        "  0000  C6 45 00 05                 mov byte [di+0x00], 0x05\n"
        "  0004  C6 45 02 06                 mov byte [di+0x02], 0x06\n"
        "  0008  03 FB                       add di, bx\n"
        "  000A  C7 85 00 00 07 08           mov word [di+0x0000], 0x0807\n"
        "  0010  C6 45 02 09                 mov byte [di+0x02], 0x09\n"
        "  0014  CB                          retf\n"
        "  0015  90                          nop  (padding, never executed)\n"
        "  0016  90                          nop  (padding, never executed)\n"
        "  0017  90                          nop  (padding, never executed)\n"
        "  0018  03 00 02 00                 trailer: width 3, height 2\n";
    EXPECT_NE(run.out.find(listing), std::string::npos) << run.out;
}

}  // namespace
