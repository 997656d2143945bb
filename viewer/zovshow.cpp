/*
 * Shows one image on the emulated VGA, moves it with the keyboard, and counts blits until Escape
 * or a break. zovshow_main loads and checks the files while still in text mode, then prepares the
 * screen, runs the timed loop, returns to text mode and prints the speed. The loop takes over the
 * keyboard vector, and key_state is how key presses reach it. Both the vector and the video mode
 * are guarded by a flag and an exit-list entry, so they are put back once, whether the loop ends
 * normally or the program is stopped inside the image.
 */
#include "zovshow.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "blit_entries.h"
#include "dos.h"
#include "help_and_version.h"
#include "image_format.h"
#include "input_file.h"
#include "keyboard_handler.h"
#include "machine.h"
#include "planar_mode.h"
#include "planar_text.h"
#include "toolkit_release.h"

// Outlives the run, so its position, bounds, count and ticks can be read after zovshow_main
// returns. Each run clears it first.
ViewerRun last_run;

namespace {

const char* PROGRAM_NAME = "ZOVSHOW";
const char* PROGRAM_NOTICE = "viewer and benchmark for precompiled 256-colour VGA images";
const char* HINT_LINE = "Use arrow keys to move ZOV";

constexpr uint8_t TEXT_COLOUR = 7;
// Also serves as the row pitch of each blit.
constexpr int16_t DISPLAY_WIDTH = 320;
constexpr int16_t PLANAR_DISPLAY_HEIGHT = 240;
constexpr int16_t LINEAR_DISPLAY_HEIGHT = 200;
// A strip of this height is kept free at the top and the bottom for the text lines.
constexpr int16_t TEXT_LINE_HEIGHT = 8;
constexpr int16_t PLANAR_320X240 = 1;
constexpr uint8_t SCAN_ESCAPE = 1;

// One entry of the table that turns a held key into a step of one pixel; scan_code is an index
// into key_state.
struct MovementKey {
    uint8_t scan_code;
    int8_t dx, dy;
};
// Tested in this order; the diagonals follow the numeric keypad.
constexpr MovementKey MOVEMENT_KEYS[] = {
    {77, +1,  0},  // Right
    {75, -1,  0},  // Left
    {80,  0, +1},  // Down
    {72,  0, -1},  // Up
    {71, -1, -1},  // Home  (7)
    {81, +1, +1},  // PgDn  (3)
    {73, +1, -1},  // PgUp  (9)
    {79, -1, +1},  // End   (1)
};

const char* program_path = "zovshow";
far_ptr image_buffer;
far_ptr palette_buffer;
const far_ptr video_base = MK_FP(0xA000, 0x0000);
// Shared by the window title, the title line on the screen and the numbers of the report, so its
// text is good only until the next of these uses it.
char text_buffer[TEXT_BUFFER_LENGTH];

// AH is the BIOS function and AL the mode. Both modes used here have a zero high byte, which
// selects "set mode": 0003h is text and 0013h is 320x200 in 256 colours.
void bios_set_mode(uint16_t ax) {
    REGS regs{};
    regs.x.ax = ax;
    int86(0x10, &regs, &regs);
}

void bios_set_cursor(uint8_t row, uint8_t column) {
    REGS regs{};
    regs.h.ah = 0x02;
    regs.h.bh = 0;
    regs.h.dh = row;
    regs.h.dl = column;
    int86(0x10, &regs, &regs);
}

// Reads length bytes of an open file into the far block, one character at a time.
bool read_into(std::FILE* file, far_ptr block, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        pokeb(block.segment, uint16_t(block.offset + i), uint8_t(c));
    }
    return true;
}

// A run that ends the program early: 1 after any message.
constexpr int FAILED = 1;

// Allocates a far block of length bytes and reads the file's first length bytes into it.
int load_block(const char* path, uint32_t length, far_ptr& block) {
    // Returns 0 on success and FAILED after a message. A file that ends before length bytes counts
    // as a failure, so a caller that goes on has a full block.
    block = farmalloc(length);
    if (is_null(block)) {
        std::printf("not enough memory\n");
        return FAILED;
    }
    std::FILE* file = open_input_file(path);
    if (!file) {
        std::perror(program_path);
        return FAILED;
    }
    bool complete = read_into(file, block, length);
    std::fclose(file);
    if (!complete) {
        std::perror(program_path);
        return FAILED;
    }
    return 0;
}

int load_image(const char* zovfile, uint32_t& image_size) {
    int64_t length = zovshow::file_length(zovfile);
    if (length == 0) {
        std::printf("zovfile size cannot be zero\n");
        return FAILED;
    }
    // Compared in 64 bits before the length is narrowed, so a huge file cannot wrap round to an
    // acceptable size.
    if (length > int64_t(MAX_IMAGE_SIZE)) {
        std::printf("zovfile too large: %s\n", zovfile);
        return FAILED;
    }
    if (!is_image_size(uint32_t(length))) {
        std::printf("not a zov file: %s\n", zovfile);
        return FAILED;
    }
    image_size = uint32_t(length);
    return load_block(zovfile, image_size, image_buffer);
}

// Only a file of exactly PALETTE_SIZE bytes is accepted. A file whose length cannot be found ends
// the program inside file_length and does not return here.
int load_palette(const char* palfile) {
    if (zovshow::file_length(palfile) != PALETTE_SIZE) {
        std::printf("palfile must be %d bytes\n", PALETTE_SIZE);
        return FAILED;
    }
    // The length check stands in for an end-of-file test.
    return load_block(palfile, PALETTE_SIZE, palette_buffer);
}

// "ZOVSHOW - BALL.ZOV": the program and the file's own name, without its directory.
void name_window(const char* zovfile) {
    const char* slash = std::strrchr(zovfile, '/');
    std::snprintf(text_buffer, sizeof text_buffer, "%s - %s", PROGRAM_NAME, slash ? slash + 1 : zovfile);
    machine_set_window_title(text_buffer);
}

void clear_video_memory() {
    for (uint32_t offset = 0; offset < 0xFFFF; ++offset) pokeb(video_base.segment, uint16_t(video_base.offset + offset), 0);
}

// What the run changes, put back once: after the timed loop, or from the exit
// list when a stop inside the image (a fault, a loop, a break) ends the program.
bool handler_installed = false;
// True from just before the mode is changed until text mode is back.
bool in_graphics_mode = false;

// Clears the flag before acting, so the call from the exit list does nothing when the loop has
// already put the vector back.
void restore_keyboard_vector() {
    if (!handler_installed) return;
    handler_installed = false;
    remove_keyboard_handler();
}

void leave_graphics_mode() {
    if (!in_graphics_mode) return;
    in_graphics_mode = false;
    bios_set_mode(0x0003);
}

void prepare_screen(bool is_planar, int16_t display_height, bool have_palette) {
    // Set and registered before the first mode change, so a stop at any later point still returns
    // to text mode.
    in_graphics_mode = true;
    program_atexit(leave_graphics_mode);
    if (is_planar) {
        restore_text_mode();
        (void)planar_set_mode(PLANAR_320X240, DISPLAY_WIDTH);
    } else {
        bios_set_mode(0x0003);
        bios_set_mode(0x0013);
    }
    // Must come before the text is drawn, since in these modes the text is pixels in the same
    // memory and would be wiped.
    clear_video_memory();
    if (have_palette) set_palette_block(palette_buffer);
    if (is_planar) {
        text_init();
        print_at(0, 0, 0, TEXT_COLOUR, "%s %s", PROGRAM_NAME, TOOLKIT_VERSION);
        print_at(0, int16_t(display_height - TEXT_LINE_HEIGHT), 0, TEXT_COLOUR, HINT_LINE);
    } else {
        bios_set_cursor(0, 0);
        std::snprintf(text_buffer, sizeof text_buffer, "%s %s", PROGRAM_NAME, TOOLKIT_VERSION);
        bios_print(text_buffer, TEXT_COLOUR);
        bios_set_cursor(24, 0);
        bios_print(HINT_LINE, TEXT_COLOUR);
    }
}

// Escape ends the loop; so does Ctrl+C in the terminal, which never reaches
// the keyboard while the handler owns it.
bool loop_should_end() { return key_state[SCAN_ESCAPE] != 0 || dos_break_pending(); }

// The handler is installed before the first key test, since that test reads the table the handler
// fills. The ticks are read just outside the loop, so the setup and the return of the vector are
// not timed.
void run_timed_loop(ViewerRun& run) {
    install_keyboard_handler();
    handler_installed = true;
    program_atexit(restore_keyboard_vector);
    run.start_ticks = int32_t(biostime(0, 0));
    run.blit_count = 0;
    while (!loop_should_end()) {
        move_position(run.x, run.y);
        // Clamped after the move and before the blit, so a step past the edge is never drawn.
        clamp_position(run.x, run.y, run.bounds);
        blit_normalized(video_base, image_buffer, uint16_t(DISPLAY_WIDTH), uint16_t(run.x), uint16_t(run.y));
        // Added as unsigned, so that a very long run wraps instead of overflowing a signed value.
        run.blit_count = int32_t(uint32_t(run.blit_count) + 1);
    }
    run.end_ticks = int32_t(biostime(0, 0));
    restore_keyboard_vector();
}

}  // namespace

void zovshow::show_banner() { print_banner(PROGRAM_NAME, PROGRAM_NOTICE); }

void show_usage() {
    std::printf("\n");
    std::printf("Usage: ZOVSHOW zovfile [palfile]\n");
    std::printf("\n");
    std::printf("zovfile\t\t-\tfilename of zov precompiled image \n");
    std::printf("[palfile]\t-\tan optional %d byte palette file \n", PALETTE_SIZE);
}

// Does not return when the length cannot be found: it prints the system's reason and exits with
// status 1. Callers therefore see only lengths of 0 or more.
int64_t zovshow::file_length(const char* path) {
    int64_t length = input_file_length(path);
    if (length < 0) {
        std::perror(program_path);
        exit_program(1);
    }
    return length;
}

// Loads all 256 DAC registers through the BIOS, which reads three bytes for each, red, green and
// blue, from the table at ES:DX.
void set_palette_block(far_ptr table) {
    REGS regs{};
    SREGS segments{};
    regs.x.ax = 0x1012;
    regs.x.bx = 0;    // first DAC register
    regs.x.cx = 256;  // registers
    regs.x.dx = table.offset;
    segments.es = table.segment;
    int86x(0x10, &regs, &regs, &segments);
}

// Uses the BIOS teletype call, which moves the cursor on after each character, so the caller sets
// the cursor only once per string.
void bios_print(const char* string, uint8_t colour) {
    for (const char* c = string; *c != 0; ++c) {
        REGS regs{};
        regs.h.ah = 0x0E;
        regs.h.al = uint8_t(*c);
        regs.h.bl = colour;
        int86(0x10, &regs, &regs);
    }
}

char* insert_char(char* string, char character, int index) {
    // The length is taken with one more byte so that the terminator moves too. The caller's buffer
    // must have room for the extra character.
    std::memmove(string + index + 1, string + index, std::strlen(string + index) + 1);
    string[index] = character;
    return string;
}

// Walks from the last digit to the first and puts a comma after each digit that has a multiple of
// three digits to its right. 1234567 becomes 1234,567 and then 1,234,567. The digit test keeps
// -123 from turning into "-,123".
char* format_grouped(char* buffer, int64_t value) {
    std::sprintf(buffer, "%lli", (long long)value);
    int length = int(std::strlen(buffer));
    // Insertions lie right of the visit, so the characters still to visit keep their places.
    for (int visit = 0; visit < length; ++visit) {
        int index = length - 1 - visit;
        if (visit > 0 && visit % 3 == 0 && std::isdigit(uint8_t(buffer[index]))) insert_char(buffer, ',', index + 1);
    }
    return buffer;
}

// Gives the range of the image's top left corner. A 32 x 32 image on 320 x 200 may go from 0 to
// 288 across and from 8 to 160 down. When the image is too tall for the space between the text
// lines, the upper limit is raised to the lower one and y stays fixed.
ViewerBounds viewer_bounds(uint16_t image_width, uint16_t image_height, int16_t display_width, int16_t display_height) {
    ViewerBounds b;
    b.x_min = 0;
    b.y_min = TEXT_LINE_HEIGHT;
    b.x_max = int16_t(display_width - image_width);
    b.y_max = int16_t(display_height - TEXT_LINE_HEIGHT - image_height);
    if (b.x_max < b.x_min) b.x_max = 0;
    if (b.y_max < b.y_min) b.y_max = b.y_min;
    return b;
}

// Takes one step for the first held key in the table and ignores the rest, so Right and Down held
// together move only to the right; a diagonal needs its own key.
void move_position(int16_t& x, int16_t& y) {
    for (const MovementKey& key : MOVEMENT_KEYS) {
        if (key_state[key.scan_code] != 0) {
            x = int16_t(x + key.dx);
            y = int16_t(y + key.dy);
            return;
        }
    }
}

void clamp_position(int16_t& x, int16_t& y, const ViewerBounds& b) {
    if (x < b.x_min) x = b.x_min;
    if (x > b.x_max) x = b.x_max;
    if (y < b.y_min) y = b.y_min;
    if (y > b.y_max) y = b.y_max;
}

// Prints the speed in whole blits and pixels per second. The name is turned to capitals in place,
// so the caller's string is changed.
void show_report(char* zovfile, int32_t blit_count, int32_t start_ticks, int32_t end_ticks,
                 uint16_t image_width, uint16_t image_height) {
    // The BIOS count starts again from 0 at midnight.
    if (end_ticks < start_ticks) end_ticks += int32_t(TICKS_PER_DAY);
    // The BIOS clock ticks about 18.2 times a second, so 364 ticks give 3640 / 182 = 20 seconds.
    // Anything below 19 ticks gives 0, and the return that follows prevents a division by zero.
    int32_t elapsed_seconds = (end_ticks - start_ticks) * 10 / 182;
    if (elapsed_seconds == 0) return;
    // With 20000 blits in 20 seconds this is 1000, and a 32 x 32 image then makes 1,024,000 pixels
    // per second.
    int32_t bps = blit_count / elapsed_seconds;
    for (char* c = zovfile; *c != 0; ++c) *c = char(std::toupper(uint8_t(*c)));
    std::printf("Performance for %s\n", zovfile);
    std::printf("%s blits / second (BPS) \n", format_grouped(text_buffer, bps));
    // In 64 bits: a fast small image passes 2^31 pixels per second.
    int64_t pps = int64_t(bps) * image_width * image_height;
    std::printf("%s pixels / second (PPS) \n", format_grouped(text_buffer, pps));
}

int zovshow_main(int argc, char** argv) {
    if (HelpOrVersion answer = handles_help_or_version(argc, argv, PROGRAM_NAME, show_usage); answer.handled)
        return answer.exit_status;
    // Each run starts as the program does: the key table all zero.
    for (auto& entry : key_state) entry = 0;
    handler_installed = false;
    in_graphics_mode = false;
    last_run = ViewerRun{};
    ViewerRun& run = last_run;

    program_path = argv[0];
    zovshow::show_banner();
    if (argc != 2 && argc != 3) {
        show_usage();
        return FAILED;
    }
    char* zovfile = argv[1];
    uint32_t image_size = 0;
    if (load_image(zovfile, image_size) != 0) return FAILED;
    bool have_palette = false;
    if (argc == 3) {
        if (load_palette(argv[2]) != 0) return FAILED;
        have_palette = true;
    }

    run.is_planar = peek(image_buffer) == PLANAR_SIGNATURE;
    // The trailer is the last two words, width and then height. For a file of 100 bytes last_word
    // is 49, so the height is read at byte 98 and the width at byte 96.
    uint16_t last_word = uint16_t(image_size / 2 - 1);
    run.image_width = peek(image_buffer.segment, uint16_t(image_buffer.offset + 2 * (last_word - 1)));
    run.image_height = peek(image_buffer.segment, uint16_t(image_buffer.offset + 2 * last_word));

    int16_t display_height = run.is_planar ? PLANAR_DISPLAY_HEIGHT : LINEAR_DISPLAY_HEIGHT;
    // The size is checked before the mode changes, so the messages appear on the text screen.
    uint16_t max_width = uint16_t(DISPLAY_WIDTH);
    uint16_t max_height = uint16_t(display_height);
    if (run.image_width > max_width) {
        std::printf("IconWidth %d is too large to display.\n", int(run.image_width));
        std::printf("Maximum displayable is %li.\n", long(max_width));
        return FAILED;
    }
    if (run.image_height > max_height) {
        std::printf("IconHeight %d is too large to display.\n", int(run.image_height));
        std::printf("Maximum displayable is %li.\n", long(max_height));
        return FAILED;
    }
    run.bounds = viewer_bounds(run.image_width, run.image_height, DISPLAY_WIDTH, display_height);

    name_window(zovfile);
    prepare_screen(run.is_planar, display_height, have_palette);
    run_timed_loop(run);
    // Text mode must be back before the banner and the report are printed.
    leave_graphics_mode();
    zovshow::show_banner();
    show_report(zovfile, run.blit_count, run.start_ticks, run.end_ticks, run.image_width, run.image_height);
    return 0;
}
