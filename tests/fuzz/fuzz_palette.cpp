// The palette readers on random bytes, in every format and by guess: each
// refuses or reads, never outside its buffer, and a palette read is written
// back and read again to the same colours.
//
//   input: format (1 byte: the guess, vga, vga8, jasc, gpl, pcx) the file's bytes...
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "palette_formats.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::optional<PaletteFormat> FORMATS[] = {std::nullopt,       PaletteFormat::vga, PaletteFormat::vga8,
                                                PaletteFormat::jasc, PaletteFormat::gpl, PaletteFormat::pcx};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::optional<PaletteFormat> format = FORMATS[data[0] % 6];
    PaletteReadResult read = read_palette(data + 1, size - 1, format);
    if (!read.ok) {
        check(!read.error.empty());
        return 0;
    }
    check(read.palette.count >= 1 && read.palette.count <= PALETTE_ENTRIES);
    if (read.format == PaletteFormat::pcx) return 0;  // read only

    std::vector<uint8_t> bytes;
    check(write_palette(read.palette, read.format, bytes));
    PaletteReadResult again = read_palette(bytes.data(), bytes.size(), read.format);
    check(again.ok);
    for (size_t i = 0; i < read.palette.count; ++i) check(again.palette.colours[i] == read.palette.colours[i]);
    return 0;
}
