/*
 * Loads an image into a far buffer and counts how often it can be drawn before a key is pressed.
 * zovtest_main checks the file before it changes the video mode, so its refusals print in text
 * mode. The wrap guard goes in ahead of the first blit, and the exit list holds the calls that
 * undo the guard and the mode.
 */
#include "zovtest.h"

#include <cstdio>
#include <cstring>

#include "blit_entries.h"
#include "dos.h"
#include "help_and_version.h"
#include "image_format.h"
#include "input_file.h"
#include "machine.h"
#include "wrap_guard.h"

namespace {

constexpr const char* PROGRAM_NAME = "ZOVTEST";
constexpr uint16_t SCREEN_WIDTH = 320;  // also the row pitch
constexpr uint16_t SCREEN_HEIGHT = 200;
constexpr int32_t RANDOM_SCALE = 32768;
constexpr int32_t TICKS_PER_TEN_SECONDS = 182;
constexpr uint32_t IMAGE_BUFFER_SIZE = MAX_IMAGE_SIZE;
constexpr uint8_t PLANAR_FIRST_BYTE = PLANAR_SIGNATURE & 0xFF;

constexpr uint16_t MODE_LINEAR_320X200 = 0x13;
constexpr uint16_t MODE_TEXT = 3;

const far_ptr video_base = MK_FP(0xA000, 0x0000);

far_ptr image_buffer;
int32_t blit_count;
void set_video_mode(uint16_t mode) {
    REGS regs{};
    regs.x.ax = mode;
    int86(0x10, &regs, &regs);
}

// Text mode back, once: at the end of the run, or from the exit list when the
// run ends early (Ctrl+C or Ctrl+Break at the console-status call, a fatal stop).
bool in_graphics_mode = false;
// The direct call after the loop clears the flag, so a later call from the exit list returns
// without setting the mode again.
void leave_graphics_mode() {
    if (!in_graphics_mode) return;
    in_graphics_mode = false;
    set_video_mode(MODE_TEXT);
}

enum class LoadResult { loaded, cannot_open, too_large, not_an_image };

// Reads the file whole into image_buffer, never past its end.
LoadResult load_image(const char* name, uint32_t& byte_count) {
    std::FILE* file = open_input_file(name);
    if (!file) return LoadResult::cannot_open;
    byte_count = 0;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        // Tested before the store, so a file of exactly IMAGE_BUFFER_SIZE bytes still loads and
        // one more byte makes it too large.
        if (byte_count == IMAGE_BUFFER_SIZE) {
            ++byte_count;  // one byte more than the buffer holds is enough to refuse
            break;
        }
        pokeb(image_buffer.segment, uint16_t(image_buffer.offset + byte_count), uint8_t(c));
        ++byte_count;
    }
    std::fclose(file);
    if (byte_count > IMAGE_BUFFER_SIZE) return LoadResult::too_large;
    if (!is_image_size(byte_count)) return LoadResult::not_an_image;
    return LoadResult::loaded;
}

}  // namespace

Place random_place(uint16_t image_height) {
    // A height of 50 leaves 150 rows; 201 gives -1, which becomes 65535.
    int32_t free_rows = uint16_t(SCREEN_HEIGHT - image_height);  // unsigned 16-bit, widened without sign
    // With dos_rand below 32768 this stays under free_rows: 150 * 16384 / 32768 = 75, and even
    // 65535 * 32767 fits in 32 bits. y takes its random number before x, so swapping the two lines
    // changes the places.
    int32_t y = free_rows * dos_rand() / RANDOM_SCALE;
    int32_t x = SCREEN_WIDTH * dos_rand() / RANDOM_SCALE;
    return {uint16_t(x), uint16_t(y)};
}

void draw_at_random_place(far_ptr image, uint16_t image_height) {
    Place place = random_place(image_height);
    blit_16(video_base, image, SCREEN_WIDTH, place.x, place.y);
}

int32_t elapsed_seconds(uint32_t start_ticks, uint32_t end_ticks) {
    if (end_ticks < start_ticks) end_ticks += TICKS_PER_DAY;
    // Multiplying first keeps 18.2 ticks per second in whole numbers: 364 ticks give 3640 / 182 =
    // 20, and 18 ticks give 0.
    return int32_t(end_ticks - start_ticks) * 10 / TICKS_PER_TEN_SECONDS;
}

namespace {

void show_usage() {
    std::printf("Usage: ZOVTEST zovfile\n");
    std::printf("\n");
    std::printf("zovfile  - filename of a non-planar zov precompiled image\n");
    std::printf("\n");
    std::printf("Draws the image at random places of the 320x200 screen until a key is pressed,\n");
    std::printf("then prints the blits per second.\n");
}

}  // namespace

int zovtest_main(int argc, char** argv) {
    if (HelpOrVersion answer = handles_help_or_version(argc, argv, PROGRAM_NAME, show_usage); answer.handled)
        return answer.exit_status;
    // Comes before the registration because remove_wrap_guard writes back the vector that this
    // call saves.
    install_wrap_guard();
    program_atexit(remove_wrap_guard);

    if (argc < 2) {
        std::printf("I need an .ZOV to test\n");
        return 1;
    }
    image_buffer = farmalloc(IMAGE_BUFFER_SIZE);
    if (is_null(image_buffer)) {
        std::printf("Could not allocate 64k buffer for zov\n");
        return 1;
    }
    const char* name = argv[1];
    uint32_t byte_count = 0;
    switch (load_image(name, byte_count)) {
    case LoadResult::cannot_open: std::printf("Could not open %s\n", name); return 1;
    case LoadResult::too_large: std::printf("zovfile too large: %s\n", name); return 1;
    case LoadResult::not_an_image: std::printf("not a zov file: %s\n", name); return 1;
    case LoadResult::loaded: break;
    }
    // The height is the word in the image's last two bytes: for 1000 bytes, at offset 998.
    uint16_t image_height = peek(image_buffer.segment, uint16_t(image_buffer.offset + byte_count - 2));
    if (peekb(image_buffer) == PLANAR_FIRST_BYTE) {
        std::printf("Only non-planar zov's for this example, Please.\n");
        return 1;
    }

    // "ZOVTEST - BALL.ZOV": the program and the file's own name, without its directory.
    const char* slash = std::strrchr(name, '/');
    char title[256];
    std::snprintf(title, sizeof title, "%s - %s", PROGRAM_NAME, slash ? slash + 1 : name);
    machine_set_window_title(title);
    set_video_mode(MODE_LINEAR_320X200);
    in_graphics_mode = true;
    program_atexit(leave_graphics_mode);
    uint32_t start_ticks = uint32_t(biostime(0, 0));
    blit_count = 0;
    for (;;) {
        draw_at_random_place(image_buffer, image_height);
        // Tested after the draw and before the count, so the blit that precedes the key press is
        // not counted.
        if (kbhit()) break;
        ++blit_count;
    }
    // Read before the mode change, so that the return to text mode is not timed.
    uint32_t end_ticks = uint32_t(biostime(0, 0));
    leave_graphics_mode();

    int32_t elapsed = elapsed_seconds(start_ticks, end_ticks);
    // A run of under one second has no rate, and would divide by zero below.
    if (elapsed == 0) return 0;
    std::printf("%li blits / second\n", long(blit_count / elapsed));
    return 0;
}
