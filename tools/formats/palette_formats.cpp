/*
 * Turns the bytes of palette files into a Palette of 8-bit colours and back. read_palette settles
 * the format, from the caller or from the content, and hands the bytes to one reader: read_binary
 * for the raw formats, read_pcx, which finds the 768 colour bytes and passes them to read_binary,
 * or a text reader that walks the lines with a TextCursor. A reader that refuses its input returns
 * a fresh result from failure, so a half-filled palette never gets out. write_palette is the
 * reverse, without pcx.
 */
#include "palette_formats.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "file_io.h"

namespace {

constexpr uint8_t VGA_MAX = 63;
constexpr const char* JASC_HEADER = "JASC-PAL";
constexpr const char* JASC_VERSION = "0100";
constexpr const char* GPL_HEADER = "GIMP Palette";
constexpr size_t PCX_HEADER_BYTES = 128;
constexpr uint8_t PCX_MANUFACTURER = 0x0A;

struct FormatName {
    PaletteFormat format;
    const char* name;
    bool writable;
};
// The one table behind name lookup, parsing and the usage lists; a format missing here gets the
// name "?" and cannot be chosen by name.
constexpr FormatName FORMAT_NAMES[] = {
    {PaletteFormat::vga, "vga", true},
    {PaletteFormat::vga8, "vga8", true},
    {PaletteFormat::jasc, "jasc", true},
    {PaletteFormat::gpl, "gpl", true},
    {PaletteFormat::pcx, "pcx", false},
};

bool starts_with(const uint8_t* data, size_t size, const char* text) {
    size_t n = std::strlen(text);
    return size >= n && std::memcmp(data, text, n) == 0;
}

PaletteReadResult failure(std::string error) {
    PaletteReadResult result;
    result.error = std::move(error);
    return result;
}

PaletteReadResult read_binary(const uint8_t* data, size_t size, PaletteFormat format) {
    if (size != VGA_PALETTE_BYTES)
        return failure("a " + std::string(palette_format_name(format)) + " palette is 768 bytes, this one " +
                       std::to_string(size));
    PaletteReadResult result;
    result.ok = true;
    result.format = format;
    // Byte i belongs to entry i / 3, and i % 3 picks the component: byte 4 is the green of entry
    // 1.
    for (size_t i = 0; i < VGA_PALETTE_BYTES; ++i) {
        uint8_t value = data[i];
        if (format == PaletteFormat::vga) {
            // One value of 64 or more refuses the whole palette; the others are widened, so 63
            // becomes 255.
            if (value > VGA_MAX)
                return failure("byte " + std::to_string(i) + " is " + std::to_string(value) +
                               ", above 63: not a 6-bit VGA palette (vga8 reads 8-bit values)");
            value = from_six_bits(value);
        }
        Rgb8& colour = result.palette.colours[i / 3];
        (i % 3 == 0 ? colour.red : i % 3 == 1 ? colour.green : colour.blue) = value;
    }
    return result;
}

bool is_pcx_file(const uint8_t* data, size_t size) {
    // The size test must come first: it keeps both index expressions inside the buffer. The
    // smallest file accepted is 128 + 769 = 897 bytes, so a bare 769-byte tail never passes as a
    // whole file.
    return size >= PCX_HEADER_BYTES + PCX_PALETTE_BYTES && data[0] == PCX_MANUFACTURER &&
           data[size - PCX_PALETTE_BYTES] == PCX_PALETTE_MARKER;
}

PaletteReadResult read_pcx(const uint8_t* data, size_t size) {
    if (size == PCX_PALETTE_BYTES && data[0] == PCX_PALETTE_MARKER)
        return read_binary(data + 1, VGA_PALETTE_BYTES, PaletteFormat::vga8);
    // The colours are the last 768 bytes, just after the marker that is_pcx_file checked.
    if (is_pcx_file(data, size))
        return read_binary(data + size - VGA_PALETTE_BYTES, VGA_PALETTE_BYTES, PaletteFormat::vga8);
    return failure("not a PCX palette: neither a 769-byte tail that begins with 0Ch nor a 256-colour PCX file");
}

// Text palettes, line by line; CR LF and LF both end a line.
struct TextCursor {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    int line_number = 0;
};

bool next_line(TextCursor& cursor, std::string& line) {
    if (cursor.position >= cursor.size) return false;
    size_t end = cursor.position;
    while (end < cursor.size && cursor.data[end] != '\n') ++end;
    line.assign(reinterpret_cast<const char*>(cursor.data + cursor.position), end - cursor.position);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Steps over the line feed. After a last line without one, position ends up at size + 1, which
    // the test at the top also takes as the end; a final line feed does not produce an extra empty
    // line.
    cursor.position = end + 1;
    ++cursor.line_number;
    return true;
}

bool is_blank(const std::string& line) {
    for (char c : line)
        if (!std::isspace(uint8_t(c))) return false;
    return true;
}

// "R G B" at the start of line, each 0-255; what follows (a colour name) is ignored.
bool parse_rgb(const std::string& line, Rgb8& colour) {
    unsigned values[3];
    const char* p = line.c_str();
    for (unsigned& value : values) {
        while (*p == ' ' || *p == '\t') ++p;
        // The terminating zero is not a digit, so a line with fewer than three values fails here.
        if (!std::isdigit(uint8_t(*p))) return false;
        value = 0;
        while (std::isdigit(uint8_t(*p))) {
            value = value * 10 + unsigned(*p++ - '0');
            // Checked after each digit, so value never exceeds 2559 and a long run of digits
            // cannot overflow.
            if (value > 255) return false;
        }
        // A value must end at a blank or at the end of the line: "1 2 3 Sky" passes, "1,2,3" and
        // "1 2 3x" do not.
        if (*p && *p != ' ' && *p != '\t') return false;
    }
    colour = {uint8_t(values[0]), uint8_t(values[1]), uint8_t(values[2])};
    return true;
}

std::string at_line(const TextCursor& cursor, const std::string& problem) {
    return "line " + std::to_string(cursor.line_number) + ": " + problem;
}

PaletteReadResult read_jasc(const uint8_t* data, size_t size) {
    TextCursor cursor{data, size};
    std::string line;
    if (!next_line(cursor, line) || line != JASC_HEADER) return failure("not a JASC-PAL palette (no JASC-PAL line)");
    if (!next_line(cursor, line) || line != JASC_VERSION) return failure(at_line(cursor, "expected version 0100"));
    if (!next_line(cursor, line)) return failure("the colour count is missing");
    unsigned count = 0;
    char extra;
    // The %c catches trailing text: "16" converts one item and passes, "16 x" converts two and is
    // refused. The upper limit also keeps the loop below inside the colour array.
    if (std::sscanf(line.c_str(), "%u %c", &count, &extra) != 1 || count < 1 || count > PALETTE_ENTRIES)
        return failure(at_line(cursor, "the colour count must be 1-256"));
    PaletteReadResult result;
    result.format = PaletteFormat::jasc;
    result.palette.count = count;
    for (unsigned i = 0; i < count; ++i) {
        if (!next_line(cursor, line))
            return failure("the file ends after " + std::to_string(i) + " of its " + std::to_string(count) + " colours");
        // Blank lines are not skipped between colours; they fail here. Only after the last colour
        // are they accepted.
        if (!parse_rgb(line, result.palette.colours[i]))
            return failure(at_line(cursor, "expected three values 0-255"));
    }
    while (next_line(cursor, line))
        if (!is_blank(line)) return failure(at_line(cursor, "more colours than the count " + std::to_string(count)));
    result.ok = true;
    return result;
}

PaletteReadResult read_gpl(const uint8_t* data, size_t size) {
    TextCursor cursor{data, size};
    std::string line;
    if (!next_line(cursor, line) || line.rfind(GPL_HEADER, 0) != 0)
        return failure("not a GIMP palette (no GIMP Palette line)");
    PaletteReadResult result;
    result.format = PaletteFormat::gpl;
    size_t count = 0;
    while (next_line(cursor, line)) {
        // is_blank is true for an empty line, so line[0] is read only when there is a character.
        // These lines may stand anywhere after the first, even between colours.
        if (is_blank(line) || line[0] == '#' || line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0)
            continue;
        // Tested before parsing, because colours[256] would lie outside the array.
        if (count == PALETTE_ENTRIES) return failure(at_line(cursor, "more than 256 colours"));
        if (!parse_rgb(line, result.palette.colours[count]))
            return failure(at_line(cursor, "expected three values 0-255"));
        ++count;
    }
    if (count == 0) return failure("no colours");
    result.palette.count = count;
    result.ok = true;
    return result;
}

void append(std::vector<uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

std::string rgb_text(const Rgb8& c) {
    return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

}  // namespace

const char* palette_format_name(PaletteFormat format) {
    for (const FormatName& entry : FORMAT_NAMES)
        if (entry.format == format) return entry.name;
    return "?";
}

std::optional<PaletteFormat> palette_format_from_name(const std::string& name) {
    for (const FormatName& entry : FORMAT_NAMES)
        if (name == entry.name) return entry.format;
    return std::nullopt;
}

std::string palette_format_names(bool readable) {
    std::string names;
    for (const FormatName& entry : FORMAT_NAMES) {
        if (!readable && !entry.writable) continue;
        if (!names.empty()) names += '|';
        names += entry.name;
    }
    return names;
}

// Adding about half the divisor before dividing rounds to the nearest: 128 gives (8064 + 127) /
// 255 = 32, and from_six_bits(32) gives (8160 + 31) / 63 = 130. A 6-bit value survives the trip to
// 8 bits and back, an 8-bit one may not.
uint8_t to_six_bits(uint8_t value) { return uint8_t((value * 63u + 127u) / 255u); }
uint8_t from_six_bits(uint8_t value) { return uint8_t((value * 255u + 31u) / 63u); }

PaletteReadResult read_palette(const uint8_t* data, size_t size, std::optional<PaletteFormat> format) {
    if (!format) {
        // Needed only for detection, which looks at the first byte; with a given format the
        // readers refuse empty input themselves.
        if (size == 0) return failure("empty file");
        // The text headers are tried before the sizes, so a text palette that happens to be 768
        // bytes long is still read as text.
        if (starts_with(data, size, JASC_HEADER)) format = PaletteFormat::jasc;
        else if (starts_with(data, size, GPL_HEADER)) format = PaletteFormat::gpl;
        else if ((size == PCX_PALETTE_BYTES && data[0] == PCX_PALETTE_MARKER) || is_pcx_file(data, size))
            format = PaletteFormat::pcx;
        else if (size == VGA_PALETTE_BYTES) {
            // An 8-bit palette with no value above 63 is therefore read as vga and brightened,
            // unless the caller names vga8.
            format = PaletteFormat::vga;
            for (size_t i = 0; i < size; ++i)
                if (data[i] > VGA_MAX) format = PaletteFormat::vga8;
        } else
            return failure("not a palette this tool knows (" + std::to_string(size) +
                           " bytes): expected 768 bytes of VGA colours, a PCX palette, JASC-PAL or GIMP palette text");
    }
    PaletteReadResult result;
    switch (*format) {
    case PaletteFormat::vga:
    case PaletteFormat::vga8: result = read_binary(data, size, *format); break;
    case PaletteFormat::jasc: result = read_jasc(data, size); break;
    case PaletteFormat::gpl: result = read_gpl(data, size); break;
    case PaletteFormat::pcx: result = read_pcx(data, size); break;
    }
    // read_pcx gets its result from read_binary, which marks it vga8; this puts pcx back.
    if (result.ok) result.format = *format;
    return result;
}

PaletteReadResult read_palette_file(const std::string& path, std::optional<PaletteFormat> format) {
    std::vector<uint8_t> bytes;
    PaletteReadResult result;
    // The error text goes straight into result, whose ok is still false.
    if (!read_whole_file(path, bytes, result.error)) return result;
    result = read_palette(bytes.data(), bytes.size(), format);
    if (!result.ok) result.error = path + ": " + result.error;
    return result;
}

bool write_palette(const Palette& palette, PaletteFormat format, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Limits the count so that the text loops stay inside the array.
    size_t count = palette.count > PALETTE_ENTRIES ? PALETTE_ENTRIES : palette.count;
    switch (format) {
    case PaletteFormat::vga:
    case PaletteFormat::vga8:
        for (size_t i = 0; i < PALETTE_ENTRIES; ++i) {
            // The raw formats have no count, so they always get 256 entries, padded with black.
            Rgb8 c = i < count ? palette.colours[i] : Rgb8{};
            for (uint8_t value : {c.red, c.green, c.blue})
                bytes.push_back(format == PaletteFormat::vga ? to_six_bits(value) : value);
        }
        return true;
    case PaletteFormat::jasc:
        // next_line strips the carriage returns again when such a file is read back.
        append(bytes, std::string(JASC_HEADER) + "\r\n" + JASC_VERSION + "\r\n" + std::to_string(count) + "\r\n");
        for (size_t i = 0; i < count; ++i) append(bytes, rgb_text(palette.colours[i]) + "\r\n");
        return true;
    case PaletteFormat::gpl:
        append(bytes, std::string(GPL_HEADER) + "\nName: ZOV\nColumns: 16\n#\n");
        for (size_t i = 0; i < count; ++i) {
            char line[32];
            const Rgb8& c = palette.colours[i];
            // The longest line, "255 255 255", a tab, "Index 255" and the line feed, is 22
            // characters and fits the buffer. parse_rgb skips the padding and ignores the name.
            std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %zu\n", c.red, c.green, c.blue, i);
            append(bytes, line);
        }
        return true;
    case PaletteFormat::pcx: return false;
    }
    return false;
}
