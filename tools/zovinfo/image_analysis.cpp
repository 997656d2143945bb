/*
 * Checks whether a file is a precompiled image, recovers its pixels and tries to compile them back
 * to the same bytes. Size and signature tests come first, then the trailer supplies the
 * dimensions, and a walk over the code matches whole sequences, handing each store to a recorder
 * that fills pixels, counters and the set of stored values. Broken code sets a problem and ends
 * the analysis, while oddities become notes and the image still counts as one. The rebuild runs
 * last because it needs the finished pixels, an empty list of notes and a value that no store
 * uses.
 */
#include "image_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "code_generator.h"
#include "image_format.h"
#include "indexed_png.h"

namespace {

// The trailer's dimensions are the file's own claim, so this bounds the memory that they can make
// the analysis allocate.
constexpr uint64_t MAX_DECODED_PIXELS = 16u * 1024 * 1024;
constexpr int16_t INSTRUCTION_SIZES[] = {32, 16, 8};
constexpr uint32_t PLANE_COUNT = 4;

// The length test comes first, so that the comparison does not read past limit.
bool matches(const uint8_t* data, size_t limit, size_t position, const uint8_t* sequence, size_t length) {
    return position + length <= limit && std::memcmp(data + position, sequence, length) == 0;
}

std::string hex_offset(uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", offset);
    return text;
}

// Each text is kept once, because the same condition can come up for every pixel of a store.
void note(ImageAnalysis& a, const std::string& text) {
    if (std::find(a.notes.begin(), a.notes.end(), text) == a.notes.end()) a.notes.push_back(text);
}

// The width of a plane row: the displacement range of the stores.
uint32_t plane_row_width(const ImageAnalysis& a) { return a.planar ? a.width / PLANE_COUNT : a.width; }

// Expects a complete store whose length the caller has measured. row and plane come from the walk,
// as the store itself holds only a column within the plane's row.
void record_store(ImageAnalysis& a, const uint8_t* store, uint32_t length, uint32_t plane, uint32_t row) {
    uint32_t pixels = store[0] == STORE_BYTE_OPCODE ? 1 : store[0] == STORE_WORD_OPCODE ? 2 : 4;
    // The doubleword form has a prefix byte before its opcode, which moves the ModR/M byte from 1
    // to 2.
    const uint8_t* modrm = store + (pixels == 4 ? 2 : 1);
    bool short_form = *modrm == MODRM_DI_DISP8;
    // The processor sign-extends an 8-bit displacement; ZOV uses it for columns 0-127 only.
    int64_t column = short_form ? int8_t(modrm[1]) : int64_t(modrm[1] | (modrm[2] << 8));
    // The values follow the ModR/M byte and a displacement of one or two bytes. A word store at
    // column 128 with values 1 and 2 puts 1 in column 128 and 2 in column 129.
    const uint8_t* values = modrm + (short_form ? 2 : 3);
    switch (length) {
    case BYTE_STORE_SHORT_LENGTH: ++a.stores.byte_short; break;
    case BYTE_STORE_LONG_LENGTH: ++a.stores.byte_long; break;
    case WORD_STORE_LENGTH: ++a.stores.word; break;
    case DWORD_STORE_SHORT_LENGTH: ++a.stores.dword_short; break;
    default: ++a.stores.dword_long; break;
    }
    a.pixel_stores += pixels;
    for (uint32_t i = 0; i < pixels; ++i) {
        // Marked before the range test, so a value stored outside the picture also counts as used
        // when a mask value is looked for.
        a.value_stored[values[i]] = true;
        int64_t c = column + i;
        if (c < 0 || c >= int64_t(plane_row_width(a)) || row >= a.height) {
            note(a, "some stores write outside the width and height of the trailer");
            continue;
        }
        if (!a.decoded) continue;
        // Planes interleave: column 3 of plane 2 is pixel 3 * 4 + 2 = 14 of the row.
        uint64_t x = a.planar ? uint64_t(c) * PLANE_COUNT + plane : uint64_t(c);
        size_t index = size_t(row) * a.width + size_t(x);
        // Tested before the flag is set below. The later store wins, and the pixel is counted as
        // opaque once.
        if (a.written[index]) note(a, "some pixels are written twice");
        a.pixels[index] = values[i];
        if (!a.written[index]) ++a.opaque_pixels;
        a.written[index] = 1;
    }
}

// Walks the code from the first byte to the far return, sequence by sequence.
bool walk_code(ImageAnalysis& a, const uint8_t* data) {
    // The trailer is not code, so no sequence may reach into it. The caller has already made sure
    // that the file is large enough for the subtraction.
    const size_t limit = a.size - IMAGE_TRAILER_SIZE;
    size_t position = 0;
    uint32_t plane = 0, row = 0;
    std::vector<uint32_t> rows_per_plane;
    if (a.planar) {
        if (!matches(data, limit, 0, PLANAR_PROLOGUE.data(), PLANAR_PROLOGUE.size()) ||
            !matches(data, limit, PLANAR_PROLOGUE.size(), PLANE0_HEADER.data(), PLANE0_HEADER.size())) {
            a.problem = "is not a precompiled image: it begins like a planar one, but its prologue is not the one images hold";
            return false;
        }
        position = PLANAR_PROLOGUE.size() + PLANE0_HEADER.size();
    }
    // Counts the first plane, whose header was skipped above; a linear image stays at 1.
    a.planes = 1;
    for (;;) {
        if (position >= limit) {
            a.problem = "is not a precompiled image: it has no far return (CB) before its trailer";
            return false;
        }
        // Looked for only where a sequence begins, so a pixel of value CB inside a store does not
        // end the walk.
        if (data[position] == FAR_RETURN) break;
        if (matches(data, limit, position, ROW_STEP.data(), ROW_STEP.size())) {
            ++a.row_steps;
            ++row;
            position += ROW_STEP.size();
            continue;
        }
        if (a.planar && a.planes < PLANE_COUNT &&
            matches(data, limit, position, PLANE_HEADER.data(), PLANE_HEADER.size())) {
            // Steps stand between rows, so a plane with 3 steps has 4 rows. The next plane starts
            // again at row 0.
            rows_per_plane.push_back(row + 1);
            ++plane;
            ++a.planes;
            row = 0;
            position += PLANE_HEADER.size();
            continue;
        }
        uint32_t length = position + 3 <= limit ? store_length(data + position) : 0;
        // A store that would run into the trailer is refused here, before record_store reads its
        // values.
        if (length == 0 || position + length > limit) {
            char text[160];
            std::snprintf(text, sizeof text, "is not a precompiled image: it has bytes no image holds at offset %s (%02X)",
                          hex_offset(uint32_t(position)).c_str(), data[position]);
            a.problem = text;
            return false;
        }
        record_store(a, data + position, length, plane, row);
        position += length;
    }
    rows_per_plane.push_back(row + 1);
    a.far_return_offset = uint32_t(position);
    for (size_t p = position + 1; p < limit; ++p)
        if (data[p] != PADDING) note(a, "bytes between the far return and the trailer are not padding (90)");
    // Cannot wrap, as position is below limit here. Three bytes are enough to fill up to a
    // multiple of 4.
    if (limit - position - 1 > 3) note(a, "more than three padding bytes");
    if (a.planar && a.planes != PLANE_COUNT) note(a, "holds " + std::to_string(a.planes) + " of the four planes");
    for (uint32_t rows : rows_per_plane)
        if (rows != a.height)
            note(a, "the code steps through " + std::to_string(rows) + " rows, the trailer gives a height of " +
                        std::to_string(a.height));
    if (a.width == 0 || a.height == 0) note(a, "the trailer gives no pixels (a width or height of 0)");
    if (a.planar && a.width % PLANE_COUNT != 0) note(a, "the width of a planar image is a multiple of 4");
    return true;
}

void rebuild(ImageAnalysis& a, const uint8_t* data) {
    if (!a.decoded) {
        a.rebuild_note = "too large to decode";
        return;
    }
    // A note means that the pixels alone do not describe the file, so compiling them is not
    // attempted.
    if (!a.notes.empty()) {
        a.rebuild_note = "it holds what zov never writes (see the notes)";
        return;
    }
    if (a.width < 1 || a.width > 256) {
        a.rebuild_note = "zov compiles icons 1-256 pixels wide";
        return;
    }
    // Pixels that no store wrote need a value that cannot be confused with a stored one; with all
    // 256 in use there is none.
    int mask = unused_value(a);
    if (mask < 0) {
        a.rebuild_note = "it stores every value 0-255, and zov never stores its mask value";
        return;
    }
    a.rebuilt = true;
    a.mask_value = uint8_t(mask);
    std::vector<uint8_t> icon(a.pixels.size()), output(MAX_IMAGE_SIZE);
    // The widest store found tells which instruction size the explanation of a mismatch should be
    // based on.
    const int16_t widest = a.stores.dword_short + a.stores.dword_long ? 32 : a.stores.word ? 16 : 8;
    for (int16_t instruction_size : INSTRUCTION_SIZES) {
        // Filled anew for each size, so that every compile starts from the same pixels, with the
        // mask value in the holes.
        for (size_t i = 0; i < icon.size(); ++i) icon[i] = a.written[i] ? a.pixels[i] : a.mask_value;
        int64_t size = compile_icon(output.data(), icon.data(), a.width, a.height, a.mask_value,
                                    a.planar ? 4 : 1, instruction_size);
        bool same = size == int64_t(a.size) && std::memcmp(output.data(), data, a.size) == 0;
        if (same) {
            a.exact = true;
            a.instruction_size = instruction_size;
            return;
        }
        // All three sizes are tried for an exact match, but only the one equal to the widest store
        // leaves a note on how the result differs.
        if (instruction_size != widest) continue;
        a.instruction_size = instruction_size;
        if (size != int64_t(a.size)) {
            a.rebuild_note = "zov -I" + std::to_string(instruction_size) + " writes " + std::to_string(size) +
                             " bytes for these pixels, this file has " + std::to_string(a.size);
        } else {
            // Sizes are equal and the comparison failed, so a differing byte exists and the loop
            // stops inside the file.
            uint32_t first = 0;
            while (output[first] == data[first]) ++first;
            a.rebuild_note = "zov -I" + std::to_string(instruction_size) +
                             " writes as many bytes for these pixels, but they differ from offset " + hex_offset(first) + " on";
        }
    }
}

}  // namespace

// Returns the lowest value that no store holds, or -1. The answer means something only after the
// walk has recorded the stores.
int unused_value(const ImageAnalysis& analysis) {
    for (int value = 0; value < 256; ++value)
        if (!analysis.value_stored[size_t(value)]) return value;
    return -1;
}

ImageAnalysis analyse_image(const uint8_t* data, size_t size) {
    ImageAnalysis a;
    a.size = uint32_t(std::min<size_t>(size, UINT32_MAX));
    if (size == 0) {
        a.problem = "is empty";
        return a;
    }
    // Comes before the size tests, so that a PNG file gets this message whatever its length.
    if (has_png_signature(data, size)) {
        a.problem = "is a PNG file, not a precompiled image (png2icn makes an iconfile of an indexed PNG for zov)";
        return a;
    }
    if (size > MAX_IMAGE_SIZE) {
        a.problem = "is " + std::to_string(size) + " bytes, more than the 65536 an image can be";
        return a;
    }
    if (!is_image_size(uint32_t(size))) {
        a.problem = "is " + std::to_string(size) + " bytes: an image is a multiple of 4 bytes, at least 8";
        return a;
    }
    a.planar = is_planar_image(data, size);
    ImageTrailer trailer = read_trailer(data, size);
    a.width = trailer.width;
    a.height = trailer.height;
    // Multiplied in 64 bits so that large dimensions cannot wrap to a small product. Without
    // decoding, the walk still checks the code and counts stores but keeps no pixels.
    if (uint64_t(a.width) * a.height <= MAX_DECODED_PIXELS) {
        a.decoded = true;
        a.pixels.assign(size_t(a.width) * a.height, 0);
        a.written.assign(a.pixels.size(), 0);
    }
    a.is_image = walk_code(a, data);
    // The walk may have stored pixels before it met the bad bytes; they are dropped, so a refused
    // file never shows part of a picture.
    if (!a.is_image) {
        a.decoded = false;
        a.pixels.clear();
        a.written.clear();
        return a;
    }
    rebuild(a, data);
    return a;
}
