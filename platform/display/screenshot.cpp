/*
 * Encodes a frame of palette indexes as an 8-bit indexed PNG through libpng. Both public writers
 * obtain an open file and pass it to write_and_close, which checks the frame, encodes it, closes
 * the file and removes it again on failure. They differ in the name: screenshot_write empties
 * whatever is at its path, while screenshot_save claims the first unused number. A libpng error
 * jumps back into write_png, leaves its text in a PngErrorContext and reaches the caller as the
 * error of a ScreenshotResult.
 */
#include "screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_SCREENSHOT_NUMBER = 9999;

// libpng reports errors by a callback that must not return; it keeps the
// message and jumps back to write_png.
struct PngErrorContext {
    // Longer messages are cut to 199 characters and the terminator.
    char message[200];
};

void png_error_to_context(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// The libpng calls, kept to plain locals so that the jump back skips no destructor.
bool write_png(const Frame& frame, std::FILE* file, PngErrorContext& context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, png_error_to_context, png_ignore_warning);
    if (!png) {
        std::snprintf(context.message, sizeof context.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The jump target must be set before the first call below that can raise an error. Neither
    // pointer changes afterwards, so both still hold their values when a jump lands here, and one
    // cleanup serves both failures.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = frame.palette[size_t(i) * 3];
        palette[i].green = frame.palette[size_t(i) * 3 + 1];
        palette[i].blue = frame.palette[size_t(i) * 3 + 2];
    }
    png_set_PLTE(png, info, palette, 256);
    PixelsPerUnit ppu = pixels_per_unit(frame.pixel_aspect);
    // With the unit unknown only the ratio counts: 6 by 5 pixels per unit makes a pixel 1/5 high
    // and 1/6 wide, so 1.2 times as tall as wide.
    png_set_pHYs(png, info, ppu.x, ppu.y, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    // Rows lie end to end, one byte per pixel; the size check in write_and_close keeps these reads
    // within pixels.
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.pixels.data() + size_t(y) * size_t(frame.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

ScreenshotResult failure(const std::string& name, const char* problem) {
    ScreenshotResult result;
    result.name = name;
    result.error = "cannot write " + name + ": " + problem;
    return result;
}

// Writes frame to file, which this closes; the file is removed when writing fails.
ScreenshotResult write_and_close(const Frame& frame, std::FILE* file, const std::string& name) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height)) {
        std::fclose(file);
        std::remove(name.c_str());
        return failure(name, "the frame is empty or its pixels do not match its size");
    }
    PngErrorContext context{};
    bool written = write_png(frame, file, context);
    // Saved at once, because fclose and remove may change errno.
    int write_errno = errno;
    // Closing flushes the buffered bytes, so a full disk may show only here. An earlier libpng
    // message is kept.
    if (std::fclose(file) != 0 && written) {
        written = false;
        write_errno = errno;
        std::snprintf(context.message, sizeof context.message, "%s", std::strerror(write_errno));
    }
    if (!written) {
        std::remove(name.c_str());
        // libpng says only "Write Error" for a failing write; the system's text says why.
        if (std::strcmp(context.message, "Write Error") == 0 && write_errno != 0)
            std::snprintf(context.message, sizeof context.message, "%s", std::strerror(write_errno));
        return failure(name, context.message);
    }
    ScreenshotResult result;
    result.ok = true;
    result.name = name;
    return result;
}

std::string numbered_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "zov%04d.png", number);
    return name;
}

}  // namespace

PixelsPerUnit pixels_per_unit(double pixel_aspect) {
    // The negated comparison also turns away NaN; such aspects count as square pixels.
    if (!(pixel_aspect > 0.0) || !std::isfinite(pixel_aspect)) return {1, 1};
    // Continued fraction convergents of pixel_aspect, until one is close enough.
    constexpr uint32_t LIMIT = 100000;
    // For 1.2 this starts at 1/1 with rest 0.2; the next term is 5, giving (5*1+1)/(5*1+0) = 6/5,
    // which ends the loop.
    uint64_t previous_x = 1, previous_y = 0, x = uint64_t(pixel_aspect), y = 1;
    double rest = pixel_aspect - std::floor(pixel_aspect);
    while (std::fabs(double(x) / double(y) - pixel_aspect) > 1e-9 * pixel_aspect && rest > 1e-12) {
        double inverse = 1.0 / rest;
        uint64_t term = uint64_t(inverse);
        rest = inverse - double(term);
        uint64_t next_x = term * x + previous_x, next_y = term * y + previous_y;
        // Stopping before the assignment keeps the last fraction within the limit.
        if (next_x > LIMIT || next_y > LIMIT) break;
        previous_x = x, previous_y = y, x = next_x, y = next_y;
    }
    if (x == 0) x = 1;  // an aspect below 1 / LIMIT
    return {uint32_t(x), uint32_t(y)};
}

ScreenshotResult screenshot_write(const Frame& frame, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return failure(path, std::strerror(errno));
    return write_and_close(frame, file, path);
}

ScreenshotResult screenshot_save(const Frame& frame, const std::string& directory) {
    // Gaps are filled: with 1 and 3 taken, the next file is number 2.
    for (int number = 1; number <= MAX_SCREENSHOT_NUMBER; ++number) {
        std::string name = numbered_name(number);
        std::string path = directory == "." ? name : directory + "/" + name;
        // O_EXCL: never overwrite an earlier screenshot, even one made meanwhile by another run.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // Only a taken name moves on to the next number; an error such as a missing directory
        // would just repeat.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return failure(path, std::strerror(errno));
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            int open_errno = errno;
            ::close(fd);
            // Otherwise the empty file would keep its number taken.
            std::remove(path.c_str());
            return failure(path, std::strerror(open_errno));
        }
        return write_and_close(frame, file, path);
    }
    return failure(numbered_name(MAX_SCREENSHOT_NUMBER), "every name up to it is taken");
}
