// Palette files as pixel editors and DOS programs keep them:
//
//   vga    768 bytes: 256 x red, green, blue, 6 bits each (0-63), what the VGA DAC
//          takes and ZOVSHOW loads
//   vga8   768 bytes: the same with 8-bit values (0-255)
//   jasc   JASC-PAL text (Paint Shop Pro, GrafX2, mtPaint): "JASC-PAL", "0100",
//          the count, then "R G B" lines of 8-bit values
//   gpl    GIMP palette text: "GIMP Palette", optional Name:/Columns:, '#'
//          comments, then "R G B [name]" lines
//   pcx    the palette at the end of a 256-colour PCX file: a 0Ch byte, then
//          768 bytes of 8-bit values (read only: the 769-byte tail, or a whole PCX)
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "indexed_png.h"

enum class PaletteFormat { vga, vga8, jasc, gpl, pcx };

constexpr size_t PALETTE_ENTRIES = 256;
constexpr size_t VGA_PALETTE_BYTES = 768;
constexpr size_t PCX_PALETTE_BYTES = 769;
constexpr uint8_t PCX_PALETTE_MARKER = 0x0C;

// Colours in 8-bit components; entries from count on are black and are
// written by the fixed-size formats only.
struct Palette {
    size_t count = PALETTE_ENTRIES;
    std::array<Rgb8, PALETTE_ENTRIES> colours{};
};

// "vga", "vga8", "jasc", "gpl", "pcx".
const char* palette_format_name(PaletteFormat format);
std::optional<PaletteFormat> palette_format_from_name(const std::string& name);
// The names, for usage texts: "vga|vga8|jasc|gpl|pcx" (pcx is read only).
std::string palette_format_names(bool readable);

// 8-bit and 6-bit components, rounding to the nearest.
uint8_t to_six_bits(uint8_t value);
uint8_t from_six_bits(uint8_t value);

struct PaletteReadResult {
    bool ok = false;
    Palette palette;
    PaletteFormat format = PaletteFormat::vga;  // the format read
    std::string error;                          // for a message after the file's name (read_palette_file: with it)
};

// Reads a palette in the given format, or in the one its content and size
// show when format is empty: JASC-PAL and GIMP text by their first line, a
// PCX palette by its marker, 768 bytes as vga8 when a value is above 63 and
// as vga otherwise. Anything else is refused.
[[nodiscard]] PaletteReadResult read_palette(const uint8_t* data, size_t size,
                                             std::optional<PaletteFormat> format = std::nullopt);

// Reads the palette file at path as read_palette reads bytes. On failure
// error is a whole message after the program's name: "PATH: <problem>".
[[nodiscard]] PaletteReadResult read_palette_file(const std::string& path,
                                                  std::optional<PaletteFormat> format = std::nullopt);

// The file bytes of palette in format; pcx is not written (false).
[[nodiscard]] bool write_palette(const Palette& palette, PaletteFormat format, std::vector<uint8_t>& bytes);
