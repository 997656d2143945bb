// ZOVSHOW: loads one precompiled image (and an optional palette), draws it
// again and again where the cursor keys move it, and on Escape reports blits
// and pixels per second.
#pragma once
#include <cstdint>

#include "far_ptr.h"

constexpr uint16_t PALETTE_SIZE = 768;
constexpr int TEXT_BUFFER_LENGTH = 256;

// The main routine: main() is a thin call of it, and tests call it
// in-process on a headless machine. Returns the exit status.
int zovshow_main(int argc, char** argv);

namespace zovshow {
void show_banner();
}
void show_usage();
// The length of the file at path, in full; a file that cannot be opened, or
// is a directory, FIFO or device, ends the program with the system error line
// and exit status 1.
namespace zovshow {
int64_t file_length(const char* path);
}
void set_palette_block(far_ptr table);  // 256 DAC registers, 3 bytes each
void bios_print(const char* string, uint8_t colour);
char* insert_char(char* string, char character, int index);
// The value in decimal with ',' between groups of three digits.
char* format_grouped(char* buffer, int64_t value);

// Where the image may go: the top and bottom 8 rows hold the two text lines.
struct ViewerBounds {
    int16_t x_min, x_max, y_min, y_max;
};
ViewerBounds viewer_bounds(uint16_t image_width, uint16_t image_height, int16_t display_width, int16_t display_height);

// One pass's move: the first held key of the movement table, in its order.
void move_position(int16_t& x, int16_t& y);
void clamp_position(int16_t& x, int16_t& y, const ViewerBounds& bounds);

// The performance report after the banner; nothing when the run took less
// than one second. zovfile is upper-cased in place.
void show_report(char* zovfile, int32_t blit_count, int32_t start_ticks, int32_t end_ticks,
                 uint16_t image_width, uint16_t image_height);

// What the last run of zovshow_main left, for tests and benchmarks.
struct ViewerRun {
    bool is_planar;
    uint16_t image_width, image_height;
    ViewerBounds bounds;
    int16_t x, y;
    int32_t blit_count;
    int32_t start_ticks, end_ticks;
};
extern ViewerRun last_run;
