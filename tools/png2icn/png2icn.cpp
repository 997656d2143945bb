/*
 * Turns an indexed PNG into an iconfile of raw palette indices and a separate palette file.
 * png2icn_main drives the work: parse fills an Arguments, the PNG is read whole into memory,
 * icon_from_png converts it without touching a file, and both outputs are then handed to one
 * replace_files call. Problems with the arguments, the reading or the conversion therefore end the
 * program before an output is written. After that come a summary, notes on transparency and text
 * colour, and the zov and zovshow commands that fit the files just made.
 */
#include "png2icn.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "batch_driver.h"
#include "command_line.h"
#include "file_io.h"
#include "help_and_version.h"
#include "indexed_png.h"
#include "tool_options.h"

namespace {

constexpr const char* PROGRAM = "png2icn";
constexpr uint32_t MAX_ICON_HEIGHT = 65535;  // the image trailer's height field
constexpr size_t ZOVSHOW_TEXT_COLOUR = 7;    // light grey in the VGA's default palette
// Compared after scaling by 1000, so a grey of 95 counts as dark and a grey of 96 does not.
constexpr unsigned DARK_BRIGHTNESS = 96;     // of 255, by the usual luma weights

void print_usage() {
    std::printf("Usage: png2icn IN.png [-o OUT.ICN] [-p OUT.PAL] [-M n] [--palette-format %s]\n",
                palette_format_names(false).c_str());
    std::printf("\n");
    std::printf("Makes a ZOV iconfile (one byte per pixel: the PNG's palette indices) and a\n");
    std::printf("256-colour palette from an indexed PNG of 1, 2, 4 or 8 bits per pixel.\n");
    std::printf("\n");
    std::printf("  -o OUT.ICN   the iconfile (default: the PNG's base name with .ICN, here)\n");
    std::printf("  -p OUT.PAL   the palette (default: the PNG's base name with .PAL, here)\n");
    std::printf("  -M n         make n (0-255) the transparent index, swapping it with the PNG's\n");
    std::printf("               transparent one in the pixels and the palette; give zov the same -Mn\n");
    std::printf("  --palette-format F   vga (768 bytes, 6-bit, what zovshow reads; the default),\n");
    std::printf("               vga8 (768 bytes, 8-bit), jasc (JASC-PAL text) or gpl (GIMP palette)\n");
    std::printf("\n");
    std::printf("The PNG's transparent index is its one fully transparent palette entry, else 0.\n");
}

// An empty path means the option was not given, and parse then derives a name from the input.
// mask_value is optional because 0 is a valid mask and has to differ from no -M at all.
struct Arguments {
    std::string input, icon_path, palette_path;
    std::optional<uint8_t> mask_value;
    PaletteFormat palette_format = PaletteFormat::vga;
};

// Returns false so that parse can report a problem and fail in a single return statement.
bool usage_error(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (png2icn --help shows the usage)\n", PROGRAM, problem.c_str());
    return false;
}

// Fills args from the command line, or prints one problem and returns false. Options and the PNG's
// name may come in either order, so defaults and file name clashes wait until the loop is over.
bool parse(int argc, char** argv, Arguments& args) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::string value;
        // Only the first "--" ends the options; a second one is taken as a file name.
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            // A lone "-" counts as a file name too, as does anything after "--", even if it starts
            // with a dash.
            if (!args.input.empty()) return usage_error("one PNG at a time: " + args.input + " and " + arg);
            args.input = arg;
        } else if (option_value(argc, argv, i, "--palette-format", value)) {
            std::optional<PaletteFormat> format = palette_format_from_name(value);
            // pcx is a format the palette code knows but this tool does not offer, so it is
            // refused like an unknown name.
            if (!format || *format == PaletteFormat::pcx)
                return usage_error("--palette-format must be one of " + palette_format_names(false));
            args.palette_format = *format;
        } else if (option_value(argc, argv, i, "-o", value)) {
            if (value.empty()) return usage_error("-o needs a file name");
            args.icon_path = value;
        } else if (option_value(argc, argv, i, "-p", value)) {
            if (value.empty()) return usage_error("-p needs a file name");
            args.palette_path = value;
        } else if (option_value(argc, argv, i, "-M", value) || option_value(argc, argv, i, "-m", value)) {
            std::optional<long> mask = parse_whole_number(value, 0, 255);
            if (!mask) return usage_error("-M takes a mask value 0-255");
            args.mask_value = uint8_t(*mask);
        } else {
            return usage_error(std::string("unknown option ") + arg);
        }
    }
    if (args.input.empty()) return usage_error("no PNG given");
    // With input art/ship.png and no -o, the iconfile becomes ship.ICN in the current directory.
    // This has to precede the same_file tests, which need the final names.
    if (args.icon_path.empty()) args.icon_path = base_name(args.input) + ".ICN";
    if (args.palette_path.empty()) args.palette_path = base_name(args.input) + ".PAL";
    if (same_file(args.icon_path, args.palette_path))
        return usage_error("the iconfile and the palette would be the same file, " + args.icon_path);
    // An output must not be the input either, for instance when -o names the PNG.
    for (const std::string* output : {&args.icon_path, &args.palette_path})
        if (same_file(*output, args.input)) return usage_error("writing " + *output + " would replace the PNG itself");
    return true;
}

// The part after the last '/', so out/SHIP.ICN gives SHIP.ICN; a path without a slash comes back
// whole.
std::string bare_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Works on the PNG's bytes in memory. On failure ok stays false, error is set and the picture
// fields keep their defaults, so callers must test ok first.
IconFromPng icon_from_png(const uint8_t* png, size_t size, std::optional<uint8_t> mask_value) {
    IconFromPng icon;
    PngLimits limits;
    limits.max_width = uint32_t(MAX_ICON_WIDTH);
    limits.max_height = MAX_ICON_HEIGHT;
    PngReadResult read = read_indexed_png(png, size, limits);
    if (!read.ok) {
        icon.error = read.error;
        // Worded to follow the file's name in the caller's message and to give the width range zov
        // takes, in place of the reader's own text.
        if (read.problem == PngProblem::too_wide)
            icon.error = "is " + std::to_string(read.width) + " pixels wide; zov compiles icons " +
                         std::to_string(MIN_ICON_WIDTH) + "-" + std::to_string(MAX_ICON_WIDTH) + " pixels wide";
        return icon;
    }
    PngPicture& picture = read.picture;
    icon.width = picture.width;
    icon.height = picture.height;
    icon.bit_depth = picture.bit_depth;
    icon.png_colours = picture.palette.size();
    // Entries past the PNG's palette keep the value Palette gave them; a 16-colour PNG sets
    // entries 0-15 and leaves 16-255.
    for (size_t i = 0; i < picture.palette.size(); ++i) icon.palette.colours[i] = picture.palette[i];

    int transparent = single_transparent_index(picture);
    size_t fully_transparent = 0;
    // The comparison adds 1 for an alpha of exactly 0; partly transparent entries do not count.
    for (uint8_t alpha : picture.alpha) fully_transparent += alpha == 0;
    icon.several_transparent = fully_transparent > 1;
    // A negative result means there is no single transparent entry, and index 0 then stands in for
    // it.
    icon.png_transparent = transparent < 0 ? 0 : transparent;
    icon.mask_value = mask_value ? *mask_value : uint8_t(icon.png_transparent);
    uint8_t from = uint8_t(icon.png_transparent), to = icon.mask_value;
    // Exchanging both the indices and the colours leaves the picture looking the same. With from 3
    // and to 0, pixels 3 0 5 become 0 3 5, and palette entries 0 and 3 trade places. Overwriting
    // instead would merge the pixels that already used the target index into the transparent ones.
    if (from != to) {
        // The else matters: with two separate tests, a pixel just changed to the new index would
        // be changed straight back.
        for (uint8_t& pixel : picture.indices)
            if (pixel == from) pixel = to;
            else if (pixel == to) pixel = from;
        std::swap(icon.palette.colours[from], icon.palette.colours[to]);
    }
    icon.pixels = std::move(picture.indices);
    icon.ok = true;
    return icon;
}

int png2icn_main(int argc, char** argv) {
    HelpOrVersion help = handles_help_or_version(argc, argv, "PNG2ICN", print_usage);
    // Help and version are dealt with before parse, which would otherwise demand a PNG.
    if (help.handled) return help.exit_status;
    Arguments args;
    if (!parse(argc, argv, args)) return 1;

    std::vector<uint8_t> png;
    std::string error;
    if (!read_whole_file(args.input, png, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    IconFromPng icon = icon_from_png(png.data(), png.size(), args.mask_value);
    if (!icon.ok) {
        std::fprintf(stderr, "%s: %s %s\n", PROGRAM, args.input.c_str(), icon.error.c_str());
        return 1;
    }
    std::vector<uint8_t> palette_bytes;
    // The palette is built in memory first; if that fails, the || skips replace_files and neither
    // output is touched.
    if (!write_palette(icon.palette, args.palette_format, palette_bytes) ||
        !replace_files({{args.icon_path, &icon.pixels}, {args.palette_path, &palette_bytes}}, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }

    std::printf("%s: %u x %u pixels, %d bit%s per pixel, %zu colours, transparent index %d\n", args.input.c_str(),
                unsigned(icon.width), unsigned(icon.height), icon.bit_depth, icon.bit_depth == 1 ? "" : "s",
                icon.png_colours, icon.png_transparent);
    if (icon.several_transparent)
        std::printf("note: several palette entries are fully transparent; index 0 is taken as the transparent one\n");
    if (icon.mask_value != icon.png_transparent)
        std::printf("index %d and index %u swapped: %u is the transparent index now\n", icon.png_transparent,
                    unsigned(icon.mask_value), unsigned(icon.mask_value));
    const Rgb8& text_colour = icon.palette.colours[ZOVSHOW_TEXT_COLOUR];
    // The weights add up to 1000, hence the scaled limit of 96000. Light grey (170, 170, 170)
    // gives 170000 and no note, while pure blue (0, 0, 255) gives 29070 and is reported.
    if (text_colour.red * 299u + text_colour.green * 587u + text_colour.blue * 114u < DARK_BRIGHTNESS * 1000u)
        std::printf("note: palette entry %u is dark (%u, %u, %u): zovshow writes its two text lines in that colour\n",
                    unsigned(ZOVSHOW_TEXT_COLOUR), text_colour.red, text_colour.green, text_colour.blue);
    std::printf("wrote %s (%zu bytes) and %s (%s palette, %zu bytes)\n", args.icon_path.c_str(), icon.pixels.size(),
                args.palette_path.c_str(), palette_format_name(args.palette_format), palette_bytes.size());

    std::string command = "zov " + args.icon_path;
    // -W is added for icons that are not square, and -M when the mask differs from the default, so
    // the printed command holds no needless options.
    if (icon.width != icon.height) command += " -W" + std::to_string(icon.width);
    if (icon.mask_value != DEFAULT_MASK_VALUE) command += " -M" + std::to_string(icon.mask_value);
    std::printf("compile it with: %s\n", command.c_str());
    // zovshow reads the vga palette format, so its command is printed for that format alone.
    if (args.palette_format == PaletteFormat::vga)
        std::printf("then show it with: zovshow %s %s\n", output_name(bare_name(args.icon_path)).c_str(),
                    args.palette_path.c_str());
    return 0;
}
