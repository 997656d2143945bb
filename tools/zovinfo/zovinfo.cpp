/*
 * Checks the command line, then takes each named file through reading, analysis and printing.
 * report does the work for one file: analyse_image supplies the facts that the summary, the
 * listing, the estimate and the picture all draw on, so it runs first, and a file it rejects gets
 * at most a raw listing. The picture comes from running the image with an index it never stores as
 * the background, which then becomes the transparent colour of the PNG. Results go to stdout and
 * errors to stderr, and one failed file makes the exit status 1 without stopping the others.
 */
#include "zovinfo.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "blit_estimate.h"
#include "disassembler.h"
#include "file_io.h"
#include "help_and_version.h"
#include "image_analysis.h"
#include "image_format.h"
#include "image_render.h"
#include "indexed_png.h"
#include "palette_formats.h"
#include "tool_options.h"

namespace {

constexpr const char* PROGRAM = "zovinfo";
// Sets the width of the byte column: three characters per byte, so 27 in all, which keeps the
// mnemonics aligned.
constexpr size_t LISTED_BYTES = 9;  // the longest store form

void print_usage() {
    std::printf("Usage: zovinfo FILE.ZOV... [--disasm] [--png OUT.png [--pal FILE]] [--estimate [--x N] [--write-clocks N]]\n");
    std::printf("\n");
    std::printf("For each image: planar or not, width, height, size, stores by width, opaque\n");
    std::printf("pixels, row steps, and whether it is exactly what zov writes for its pixels.\n");
    std::printf("\n");
    std::printf("  --disasm          list every instruction: offset, bytes, mnemonic\n");
    std::printf("  --png OUT.png     run the image on the emulated PC and write what it draws as an\n");
    std::printf("                    indexed PNG of its width and height (one image only); pixels\n");
    std::printf("                    it leaves alone carry an index it never stores, transparent\n");
    std::printf("  --pal FILE        the PNG's palette (any format palconv reads); default: the VGA's\n");
    std::printf("  --estimate        clocks of one blit on an 80386DX and an 80486DX, the cost of its\n");
    std::printf("                    video writes on an ISA VGA card, and blits per second at 33 MHz\n");
    std::printf("  --x N             the blit's x for the estimate (its alignment; default 0)\n");
    std::printf("  --write-clocks N  processor clocks per 16-bit ISA video write (default 24)\n");
}

// An empty png_path means that no picture is wanted, and an empty palette_path that the picture
// keeps the palette of the video mode.
struct Arguments {
    std::vector<std::string> files;
    bool disassemble = false;
    std::string png_path, palette_path;
    bool estimate = false;
    EstimateSettings settings;
};

// Returns false in every case, so that parse can report a problem and fail in one statement.
bool usage_error(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (zovinfo --help shows the usage)\n", PROGRAM, problem.c_str());
    return false;
}

// Fills args and returns false after printing the first problem found. A lone "-" and an empty
// argument count as file names, as does everything after "--".
bool parse(int argc, char** argv, Arguments& args) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The part before any '=', so "--x=5" gives "--x". The branches that serve two options use
        // it to tell which one was met.
        std::string name = arg.substr(0, arg.find('='));
        std::string value;
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            args.files.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--disasm") {
            args.disassemble = true;
        } else if (arg == "--estimate") {
            args.estimate = true;
        } else if (option_value(argc, argv, i, "--png", value) || option_value(argc, argv, i, "--pal", value)) {
            if (value.empty()) return usage_error(name + " needs a file name");
            (name == "--png" ? args.png_path : args.palette_path) = value;
        } else if (option_value(argc, argv, i, "--x", value) || option_value(argc, argv, i, "--write-clocks", value)) {
            // The lower limit differs: an x of 0 is a valid position, while a video write must
            // cost at least one clock.
            std::optional<long> number = parse_whole_number(value, name == "--x" ? 0 : 1, 65535);
            if (!number) return usage_error(name + (name == "--x" ? " takes 0-65535" : " takes 1-65535"));
            (name == "--x" ? args.settings.x : args.settings.write_clocks) = uint32_t(*number);
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    // These checks wait until the whole line is read, because options and files may come in any
    // order.
    if (args.files.empty()) return usage_error("no image given");
    if (!args.png_path.empty() && args.files.size() != 1) return usage_error("--png writes the picture of one image");
    if (!args.palette_path.empty() && args.png_path.empty()) return usage_error("--pal is the palette of --png");
    // The picture replaces whatever is at its path, so a path that leads to the input image is
    // refused before anything is written.
    if (!args.png_path.empty() && same_file(args.png_path, args.files[0]))
        return usage_error("writing " + args.png_path + " would replace the image itself");
    return true;
}

// Puts a comma wherever a multiple of three digits is still to come: 1234567 gets one before the 2
// and one before the 5, giving 1,234,567. The test for i > 0 keeps 123456 from starting with a
// comma.
std::string grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

void print_summary(const std::string& name, const ImageAnalysis& a) {
    std::printf("%s: %s image, %u x %u pixels, %u bytes\n", name.c_str(), a.planar ? "planar" : "non-planar",
                unsigned(a.width), unsigned(a.height), unsigned(a.size));
    const StoreCounts& s = a.stores;
    std::printf("  stores: %u byte (%u short, %u long), %u word, %u doubleword (%u short, %u long)\n",
                s.byte_short + s.byte_long, s.byte_short, s.byte_long, s.word, s.dword_short + s.dword_long,
                s.dword_short, s.dword_long);
    // Only a decoded image has a count of distinct pixels. Otherwise the figure is the number of
    // pixels stored, where a pixel written twice counts twice, so it is not set against the area.
    if (a.decoded)
        std::printf("  opaque pixels: %u of %u\n", a.opaque_pixels, unsigned(a.width) * a.height);
    else
        std::printf("  opaque pixels: %u stored\n", a.pixel_stores);
    std::printf("  row steps: %u\n", a.row_steps);
    for (const std::string& text : a.notes) std::printf("  note: %s\n", text.c_str());
    if (a.exact) {
        // Builds the command that gives the same bytes, leaving out options whose value is the
        // default. A non-planar 32 x 16 image with mask 0 and instruction size 32 shows "zov -I32
        // -W32"; a square one needs no -W.
        std::string command = "zov -I" + std::to_string(a.instruction_size);
        if (a.width != a.height) command += " -W" + std::to_string(a.width);
        if (a.mask_value != 0) command += " -M" + std::to_string(a.mask_value);
        if (a.planar) command += " -P4";
        std::printf("  exactly what zov writes for these pixels: yes (%s)\n", command.c_str());
    } else {
        std::printf("  exactly what zov writes for these pixels: no: %s\n", a.rebuild_note.c_str());
    }
}

void print_instruction(const uint8_t* data, const Instruction& in, const std::string& text) {
    std::string bytes = instruction_bytes(data, in);
    std::printf("  %04X  %-*s %s\n", unsigned(in.offset), int(LISTED_BYTES * 3), bytes.c_str(), text.c_str());
}

// Lists from offset 0, each instruction starting where the one before ended, so decode_instruction
// must return a length of at least 1 for the loop to end. Bytes that are not an image have no
// known trailer and are decoded to the very end.
void print_listing(const std::vector<uint8_t>& data, const ImageAnalysis& a) {
    size_t code_end = a.is_image ? a.size - IMAGE_TRAILER_SIZE : data.size();
    uint32_t offset = 0;
    while (offset < code_end) {
        Instruction in = decode_instruction(data.data(), code_end, offset);
        std::string text = in.text;
        // The far return offset means something only for an image, hence the first test. The
        // return itself is not marked, only what follows it.
        if (a.is_image && offset > a.far_return_offset)
            text += in.kind == InstructionClass::nop ? "  (padding, never executed)" : "  (after the far return)";
        print_instruction(data.data(), in, text);
        offset += in.length;
    }
    if (a.is_image) {
        // The trailer is data, so it is not decoded. It borrows an Instruction with just its
        // offset and length set, which lines it up with the rows above.
        Instruction trailer;
        trailer.offset = uint32_t(code_end);
        trailer.length = IMAGE_TRAILER_SIZE;
        print_instruction(data.data(), trailer,
                          "trailer: width " + std::to_string(a.width) + ", height " + std::to_string(a.height));
    }
}

void print_estimate(const BlitEstimate& e, const EstimateSettings& settings, bool planar) {
    // A planar image's byte offset in each plane is x / 4; x mod 4 is its first plane.
    std::printf("  estimate of one blit at x = %u (%s):\n", settings.x,
                planar ? "x / 4 mod 4 sets the alignment of every row, x mod 4 the first plane"
                       : "x mod 4 sets the alignment of every row");
    std::printf("    %u instructions executed, %u of them stores making %u 16-bit video writes\n", e.instructions,
                e.stores, e.video_writes);
    // Widened before the multiplication, as the product can pass 32 bits. With 1000 writes at 24
    // clocks each it is 24000.
    uint64_t video = uint64_t(e.video_writes) * settings.write_clocks;
    for (const ProcessorEstimate& p : e.processors) {
        // Clocks per second divided by clocks per blit; the fraction is cut off when printed.
        double alone = ESTIMATE_MHZ * 1e6 / double(p.clocks);
        double with_video = ESTIMATE_MHZ * 1e6 / double(p.clocks + video);
        std::printf("    %s: %s clocks (%u stores cross a 4-byte boundary), %s blits/s at 33 MHz; "
                    "with the video writes %s clocks, %s blits/s\n",
                    p.name, grouped(p.clocks).c_str(), p.crossing_stores, grouped(uint64_t(alone)).c_str(),
                    grouped(p.clocks + video).c_str(), grouped(uint64_t(with_video)).c_str());
    }
    // An image that makes no video writes has no limit from them, so "-" is printed and the
    // division by zero avoided.
    std::printf("    video writes alone: %s clocks at %u per write, %s blits/s at most\n", grouped(video).c_str(),
                settings.write_clocks, video ? grouped(uint64_t(ESTIMATE_MHZ * 1e6 / double(video))).c_str() : "-");
    std::printf("    assumed:\n");
    for (const std::string& line : estimate_assumptions(settings)) std::printf("      %s\n", line.c_str());
}

// Replaces all the colours or, on failure, leaves them as they were. A palette with fewer entries
// than the full table has the rest set to the default Rgb8, so none of the mode's own colours
// remain.
bool load_palette(const std::string& path, std::array<Rgb8, 256>& colours) {
    PaletteReadResult read = read_palette_file(path);
    if (!read.ok) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, read.error.c_str());
        return false;
    }
    for (size_t i = 0; i < PALETTE_ENTRIES; ++i) colours[i] = i < read.palette.count ? read.palette.colours[i] : Rgb8{};
    return true;
}

// Goes from the cheapest step to the last: free index, run, palette, encoding, file. A failure on
// the way returns before replace_file, so an existing picture is not touched by a run that could
// not be finished.
bool write_picture(const std::string& name, const std::vector<uint8_t>& data, const ImageAnalysis& a,
                   const Arguments& args) {
    // The background must be an index the image never stores, or drawn pixels could not be told
    // from those left alone. The negative result is handled before the cast to a byte.
    int blank = unused_value(a);
    if (blank < 0) {
        std::fprintf(stderr, "%s: %s stores every index 0-255: none is left to mark the pixels it leaves alone\n",
                     PROGRAM, name.c_str());
        return false;
    }
    RenderResult render = render_image(data.data(), data.size(), a, uint8_t(blank));
    if (!render.ok) {
        std::fprintf(stderr, "%s: %s cannot be drawn: %s\n", PROGRAM, name.c_str(), render.error.c_str());
        return false;
    }
    std::array<Rgb8, 256> colours = render.default_palette;
    if (!args.palette_path.empty() && !load_palette(args.palette_path, colours)) return false;

    PngPicture picture;
    picture.width = a.width;
    picture.height = a.height;
    picture.indices = render.pixels;
    picture.palette.assign(colours.begin(), colours.end());
    // The table ends at the blank index, since PNG treats palette entries beyond it as opaque. A
    // blank of 3 gives 255, 255, 255, 0.
    picture.alpha.assign(size_t(blank) + 1, 255);
    picture.alpha[size_t(blank)] = 0;
    std::vector<uint8_t> png;
    std::string error;
    if (!write_indexed_png(picture, png, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, args.png_path.c_str(), error.c_str());
        return false;
    }
    if (!replace_file(args.png_path, png, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return false;
    }
    // Compares what the run drew with what the decoded stores say, expecting the blank index where
    // no store wrote. Without decoded pixels there is nothing to compare and the count stays 0. A
    // difference is noted but does not fail the file.
    size_t differing = 0;
    for (size_t i = 0; a.decoded && i < render.pixels.size(); ++i)
        differing += render.pixels[i] != (a.written[i] ? a.pixels[i] : uint8_t(blank));
    std::printf("  wrote %s: %u x %u pixels; index %d marks the pixels the image leaves alone (transparent)\n",
                args.png_path.c_str(), unsigned(a.width), unsigned(a.height), blank);
    if (differing) std::printf("  note: the run drew %zu pixels other than its stores say\n", differing);
    return true;
}

// Returns false when the file cannot be read, is not an image, or its picture cannot be written.
// An estimate that cannot be made is only mentioned in the output.
bool report(const std::string& name, const Arguments& args) {
    std::vector<uint8_t> data;
    std::string error;
    if (!read_whole_file(name, data, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return false;
    }
    ImageAnalysis a = analyse_image(data.data(), data.size());
    if (!a.is_image) {
        // Flushes what earlier files printed, so that the error appears after it when both streams
        // go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s %s\n", PROGRAM, name.c_str(), a.problem.c_str());
        // A listing of a rejected file is made only when it could pass for code: not empty, no
        // larger than an image may be, and not a PNG.
        bool listable = !data.empty() && data.size() <= MAX_IMAGE_SIZE && !has_png_signature(data.data(), data.size());
        if (args.disassemble && listable) {
            std::printf("%s: %zu bytes, listed as code:\n", name.c_str(), data.size());
            print_listing(data, a);
        }
        return false;
    }
    print_summary(name, a);
    if (args.disassemble) print_listing(data, a);
    bool ok = true;
    if (args.estimate) {
        BlitEstimate e = estimate_blit(data.data(), data.size(), a, args.settings);
        if (e.ok) print_estimate(e, args.settings, a.planar);
        else std::printf("  estimate: none: %s\n", e.error.c_str());
    }
    if (!args.png_path.empty()) ok = write_picture(name, data, a, args) && ok;
    return ok;
}

}  // namespace

int zovinfo_main(int argc, char** argv) {
    HelpOrVersion help = handles_help_or_version(argc, argv, "ZOVINFO", print_usage);
    if (help.handled) return help.exit_status;
    Arguments args;
    if (!parse(argc, argv, args)) return 1;
    bool all_ok = true;
    // report stands on the left of &&, so it is called for each file even after one has failed.
    for (const std::string& file : args.files) all_ok = report(file, args) && all_ok;
    return all_ok ? 0 : 1;
}
