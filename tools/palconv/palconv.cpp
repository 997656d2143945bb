/*
 * Runs one conversion from the command line. After the help check, parse fills an Arguments,
 * read_palette_file loads the input into a Palette, write_palette builds the output in memory and
 * replace_file stores it. The output is touched only once the input has been read and converted,
 * so a bad palette leaves an existing output file alone. Errors go to stderr and end with status
 * 1.
 */
#include "palconv.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "help_and_version.h"
#include "palette_formats.h"
#include "tool_options.h"

namespace {

constexpr const char* PROGRAM = "palconv";

void print_usage() {
    std::printf("Usage: palconv IN OUT [--from %s] [--to %s]\n", palette_format_names(true).c_str(),
                palette_format_names(false).c_str());
    std::printf("\n");
    std::printf("  vga    768 bytes, 6-bit red, green, blue (0-63): what zovshow reads\n");
    std::printf("  vga8   768 bytes, 8-bit values (0-255)\n");
    std::printf("  jasc   JASC-PAL text (Paint Shop Pro, GrafX2, mtPaint)\n");
    std::printf("  gpl    GIMP palette text\n");
    std::printf("  pcx    the palette at the end of a 256-colour PCX file (input only)\n");
    std::printf("\n");
    std::printf("Without --from the format is told by the content: JASC-PAL and GIMP text by\n");
    std::printf("their first line, PCX by its marker, 768 bytes as vga8 when a value is above 63\n");
    std::printf("and as vga otherwise. Without --to, OUT is written as gpl when its name ends in\n");
    std::printf(".gpl and as vga otherwise.\n");
}

// Returns false so that the parsing functions can report a problem and fail in one statement.
bool usage_error(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (palconv --help shows the usage)\n", PROGRAM, problem.c_str());
    return false;
}

struct Arguments {
    std::string input, output;
    std::optional<PaletteFormat> from, to;
};

bool ends_with(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    // Only text is lowered, so suffix must be given in lower case; "A.GPL" then matches ".gpl".
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

bool parse_format(const std::string& option, const std::string& value, bool writing, std::optional<PaletteFormat>& format) {
    format = palette_format_from_name(value);
    // Writing excludes pcx, and !writing makes the message list just the names accepted for this
    // option.
    if (!format || (writing && *format == PaletteFormat::pcx))
        return usage_error(option + " must be one of " + palette_format_names(!writing));
    return true;
}

bool parse(int argc, char** argv, Arguments& args) {
    std::vector<std::string> files;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        std::string value;
        // option_value may move i onto the next argument, so the loop does not see that value as a
        // file. A missing value arrives empty, matches no format name and is refused. When an
        // option is repeated, the last one counts.
        if (!options_ended && option_value(argc, argv, i, "--from", value)) {
            if (!parse_format("--from", value, false, args.from)) return false;
        } else if (!options_ended && option_value(argc, argv, i, "--to", value)) {
            // A lone "-" is too short for the option test and counts as a file name, as does
            // everything after "--".
            if (!parse_format("--to", value, true, args.to)) return false;
        } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return usage_error("give an input and an output file");
    args.input = files[0];
    args.output = files[1];
    if (same_file(args.input, args.output)) return usage_error("the output would replace the input, " + args.input);
    // From here on args.to holds a format, which palconv_main relies on when it dereferences it.
    if (!args.to) args.to = ends_with(args.output, ".gpl") ? PaletteFormat::gpl : PaletteFormat::vga;
    return true;
}

}  // namespace

int palconv_main(int argc, char** argv) {
    HelpOrVersion help = handles_help_or_version(argc, argv, "PALCONV", print_usage);
    if (help.handled) return help.exit_status;
    Arguments args;
    if (!parse(argc, argv, args)) return 1;

    PaletteReadResult read = read_palette_file(args.input, args.from);
    if (!read.ok) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, read.error.c_str());
        return 1;
    }
    std::string error;
    std::vector<uint8_t> out;
    // The order matters: replace_file runs only when write_palette has filled out.
    if (!write_palette(read.palette, *args.to, out) || !replace_file(args.output, out, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    std::printf("%s (%s, %zu colours) -> %s (%s, %zu bytes)\n", args.input.c_str(), palette_format_name(read.format),
                read.palette.count, args.output.c_str(), palette_format_name(*args.to), out.size());
    return 0;
}
