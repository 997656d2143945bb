/*
 * Decodes and encodes palette PNGs in memory through libpng, with one byte per pixel on the
 * caller's side. read_indexed_png checks the signature and lets decode fill the result;
 * write_indexed_png validates the picture and lets encode append to the output vector. Both hand
 * libpng a PngContext, which serves its error and data callbacks. An error jumps back to the
 * setjmp in decode or encode, where the libpng structures are freed.
 */
#include "indexed_png.h"

#include <png.h>

#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t MAX_CHUNK_BYTES = 16u * 1024 * 1024;  // bounds what a hostile file can make libpng allocate
// Pixels are stored one byte each, so this also limits the index buffer to 64 MB.
constexpr uint64_t MAX_PIXELS = 64u * 1024 * 1024;

// libpng reports errors through a callback that must not return: it keeps
// the message here and jumps back to the function that called setjmp.
struct PngContext {
    // The input is borrowed and must outlive the decoding. position does not pass size; output is
    // set only for writing.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    char message[200] = {};
    std::vector<uint8_t>* output = nullptr;
};

void keep_error_and_jump(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    // The text is copied, cut to 199 characters if longer, because it may lie in a stack frame
    // that the jump discards.
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

void read_from_buffer(png_structp png, png_bytep destination, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    // Subtracting cannot wrap, as position is at most size, whereas adding length to position
    // could. png_error does not return, so the copy is not reached.
    if (length > context->size - context->position) png_error(png, "the file ends early (truncated PNG)");
    std::memcpy(destination, context->data + context->position, length);
    context->position += length;
}

void write_to_buffer(png_structp png, png_bytep source, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    context->output->insert(context->output->end(), source, source + length);
}

void flush_nothing(png_structp) {}

const char* colour_type_name(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return "a greyscale PNG";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "a greyscale PNG with alpha";
    case PNG_COLOR_TYPE_RGB: return "an RGB PNG";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "an RGBA PNG";
    default: return "a PNG of an unknown colour type";
    }
}

// A file the reader will not take: the reason goes into result, and the jump
// back ends the decoding as a libpng error would.
[[noreturn]] void refuse(png_structp png, PngReadResult& result, PngProblem problem, const char* format, ...) {
    char text[200];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A non-empty error tells the setjmp block in decode that the reason is already given and must
    // not be replaced by "is damaged".
    result.error = text;
    result.problem = problem;
    png_longjmp(png, 1);
}

// The libpng calls, with plain locals only, so that the jump back skips no
// destructor; the result lives in the caller's frame.
void decode(PngContext& context, const PngLimits& limits, PngReadResult& result) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, keep_error_and_jump, ignore_warning);
    if (!png) {
        result.error = "out of memory";
        return;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when first called and 1 when png_longjmp lands here, so this block is the
    // cleanup for a libpng error, for refuse and for a failed info allocation. png and info keep
    // their values between setjmp and any jump, which is what makes them valid to use here.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (result.error.empty()) {
            result.problem = PngProblem::damaged;
            result.error = std::string("is damaged: ") + (context.message[0] ? context.message : "unreadable");
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &context, read_from_buffer);
    png_set_user_limits(png, 1u << 20, 1u << 20);  // libpng's own guard; the limits below are tighter
    png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    // The size is stored before the checks, so a refused picture still reports it;
    // read_indexed_png resets only the picture.
    result.width = width;
    result.height = height;
    if (colour_type != PNG_COLOR_TYPE_PALETTE)
        refuse(png, result, PngProblem::not_indexed,
               "is %s, not an indexed one: save it in indexed mode (a palette of at most 256 colours)",
               colour_type_name(colour_type));
    if (width > limits.max_width)
        refuse(png, result, PngProblem::too_wide, "is %u pixels wide; the widest allowed is %u", unsigned(width),
               unsigned(limits.max_width));
    if (height > limits.max_height)
        refuse(png, result, PngProblem::too_high, "is %u pixels high; the highest allowed is %u", unsigned(height),
               unsigned(limits.max_height));
    png_colorp palette = nullptr;
    int palette_count = 0;
    if (!png_get_PLTE(png, info, &palette, &palette_count) || palette_count < 1) png_error(png, "no palette");
    result.picture.palette.resize(size_t(palette_count));
    for (int i = 0; i < palette_count; ++i)
        result.picture.palette[size_t(i)] = {palette[i].red, palette[i].green, palette[i].blue};
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    // tRNS may hold fewer entries than the palette, so alpha can be the shorter vector. Colours
    // past its end are opaque.
    if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr) && alpha)
        result.picture.alpha.assign(alpha, alpha + alpha_count);

    // Widened first, since a 32-bit product can wrap: 65536 x 65536 would give 0 and pass.
    if (uint64_t(width) * height > MAX_PIXELS)
        refuse(png, result, PngProblem::too_large, "is %u x %u pixels, more than the tools take", unsigned(width),
               unsigned(height));
    png_set_packing(png);  // 1, 2 and 4 bits per pixel: one index per byte, values unchanged
    // Must be called before png_read_update_info. It gives 7 passes for an Adam7 picture and 1
    // otherwise. Each pass goes over all rows of the same buffer, because libpng adds the new
    // pixels to those of earlier passes.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    result.picture.width = width;
    result.picture.height = height;
    result.picture.bit_depth = bit_depth;
    result.picture.interlaced = interlace != PNG_INTERLACE_NONE;
    result.picture.indices.assign(size_t(width) * height, 0);
    for (int pass = passes; pass > 0; --pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, result.picture.indices.data() + size_t(y) * width, nullptr);
    // Reads on to the end of the PNG and can still fail, so ok is set only after it.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
}

void encode(PngContext& context, const PngPicture& picture, bool& ok) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, keep_error_and_jump, ignore_warning);
    if (!png) {
        std::snprintf(context.message, sizeof context.message, "out of memory");
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &context, write_to_buffer, flush_nothing);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, PNG_COLOR_TYPE_PALETTE,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette must have at most 256 entries, which write_indexed_png checks before it calls
    // encode.
    png_color palette[256];
    for (size_t i = 0; i < picture.palette.size(); ++i)
        palette[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
    png_set_PLTE(png, info, palette, int(picture.palette.size()));
    if (!picture.alpha.empty())
        png_set_tRNS(png, info, picture.alpha.data(), int(picture.alpha.size()), nullptr);
    png_write_info(png, info);
    // Rows are supplied as one index per byte and libpng packs them to the bit depth: at 2 bits,
    // four indices go into one byte.
    png_set_packing(png);
    for (int pass = png_set_interlace_handling(png); pass > 0; --pass)
        for (uint32_t y = 0; y < picture.height; ++y)
            png_write_row(png, picture.indices.data() + size_t(y) * picture.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    ok = true;
}

}  // namespace

bool has_png_signature(const uint8_t* data, size_t size) {
    // The size is tested first so that png_sig_cmp does not read past a shorter buffer.
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

PngReadResult read_indexed_png(const uint8_t* data, size_t size, const PngLimits& limits) {
    PngReadResult result;
    if (size == 0) {
        result.error = "is empty";
        result.problem = PngProblem::empty;
        return result;
    }
    if (!has_png_signature(data, size)) {
        result.error = "is not a PNG file";
        result.problem = PngProblem::not_png;
        return result;
    }
    PngContext context;
    context.data = data;
    context.size = size;
    decode(context, limits, result);
    if (!result.ok) result.picture = {};
    return result;
}

bool write_indexed_png(const PngPicture& picture, std::vector<uint8_t>& png, std::string& error) {
    png.clear();
    int depth = picture.bit_depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
        error = "bit depth " + std::to_string(depth) + " is not 1, 2, 4 or 8";
        return false;
    }
    if (picture.width == 0 || picture.height == 0 || picture.indices.size() != size_t(picture.width) * picture.height) {
        error = "the picture is empty or its pixels do not match its size";
        return false;
    }
    size_t entries = picture.palette.size();
    // A depth of 2 allows at most 4 colours. Alpha may be shorter than the palette but not longer,
    // as each value belongs to the colour at the same place.
    if (entries < 1 || entries > 256 || entries > (size_t(1) << depth) || picture.alpha.size() > entries) {
        error = "the palette does not fit the bit depth";
        return false;
    }
    for (uint8_t index : picture.indices)
        if (index >= (1u << depth)) {
            error = "an index does not fit the bit depth";
            return false;
        }
    PngContext context;
    context.output = &png;
    bool ok = false;
    encode(context, picture, ok);
    if (!ok) {
        png.clear();
        error = context.message[0] ? context.message : "cannot write the PNG";
    }
    return ok;
}

// Gives the index of the one fully transparent colour, or -1 when there is none or more than one.
// Partly transparent colours do not count: alpha {255, 0, 128} gives 1, while {0, 255, 0} gives
// -1.
int single_transparent_index(const PngPicture& picture) {
    int found = -1;
    for (size_t i = 0; i < picture.alpha.size() && i < picture.palette.size(); ++i) {
        if (picture.alpha[i] != 0) continue;
        if (found >= 0) return -1;
        found = int(i);
    }
    return found;
}
