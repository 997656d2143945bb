// PLANDEMO: how a game uses the planar library.
//
//   offset 0       status line: the split screen, two rows of text that never scroll
//   page0_offset   the world, wider and taller than the screen
//   page1_offset   a copy of the world (double buffering, when two pages fit)
//
// The world is drawn once. Every frame the program moves a ball on the page
// nobody sees, brings that page into view at the scroll position, and the
// arrow keys move the scroll position. In modes too tall for two pages it
// keeps one page and scrolls it with set_view_start instead.
#include "plandemo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dos.h"
#include "help_and_version.h"
#include "machine.h"
#include "planar_draw.h"
#include "planar_mode.h"
#include "planar_text.h"
#include "split_screen.h"

namespace {

constexpr const char* PROGRAM_NAME = "PLANDEMO";
constexpr int16_t DEFAULT_MODE = 1;
constexpr int16_t STATUS_ROWS = 16;  // two lines of 8x8 text
constexpr int16_t EXTRA_WIDTH = 80;  // the world is this much wider than the screen
constexpr int16_t SCROLL_ROOM = 64;  // and, with two pages, this many rows taller than the view
constexpr int16_t SCROLL_STEP = 3;   // pixels per key: every panning value comes round
constexpr int16_t BALL_SIZE = 12;

// Scan codes (set 1) as the BIOS keyboard service returns them in AH.
constexpr uint8_t KEY_ESCAPE = 0x01, KEY_S = 0x1F;
constexpr uint8_t KEY_UP = 0x48, KEY_LEFT = 0x4B, KEY_RIGHT = 0x4D, KEY_DOWN = 0x50;

// Colours of the default palette of BIOS mode 13h.
enum : uint8_t { BLACK = 0, BLUE = 1, GREEN = 2, RED = 4, BROWN = 6, GREY = 7, DARK_GREY = 8,
                 LIGHT_BLUE = 9, LIGHT_RED = 12, YELLOW = 14, WHITE = 15, FIRST_HUE = 32 };

// 4x4 patterns, byte 4 * row + column; they line up with the page, not the rectangle.
constexpr uint8_t CHECKER[16] = {BLUE, LIGHT_BLUE, BLUE, LIGHT_BLUE,  LIGHT_BLUE, BLUE, LIGHT_BLUE, BLUE,
                                 BLUE, LIGHT_BLUE, BLUE, LIGHT_BLUE,  LIGHT_BLUE, BLUE, LIGHT_BLUE, BLUE};
constexpr uint8_t BRICKS[16] = {RED,  RED,  RED,  GREY,  GREY, GREY, GREY, GREY,
                                RED,  GREY, RED,  RED,   GREY, GREY, GREY, GREY};

// The user font: the BIOS 8x8 font in bold, 9 pixels apart, codes 32 to 127.
constexpr uint8_t BOLD_FIRST_CHAR = 32, BOLD_CHAR_COUNT = 96, BOLD_HEIGHT = 8, BOLD_WIDTH = 9;

struct Ball {
    int16_t x, y, dx, dy;
};

struct Demo {
    int16_t view_rows;       // rows of the world on screen above the status line
    int16_t world_width, world_height;
    bool double_buffered;
    far_ptr checker, bricks, bold_font;
    Ball ball;
    int16_t ball_drawn_x[2], ball_drawn_y[2];  // where each page last got the ball
    bool split_shown;
    bool split_fixed;        // modes above 4 cannot hide the split screen
};

// Patterns and fonts are read through far pointers, so they live in far memory.
far_ptr far_copy(const uint8_t* bytes, unsigned size) {
    far_ptr block = farmalloc(size);
    for (unsigned i = 0; i < size && !is_null(block); ++i) pokeb(block.segment, uint16_t(i), bytes[i]);
    return block;
}

far_ptr make_bold_font() {
    far_ptr font = farmalloc(4 + BOLD_CHAR_COUNT * BOLD_HEIGHT);
    if (is_null(font)) return font;
    pokeb(font.segment, 0, BOLD_FIRST_CHAR);
    pokeb(font.segment, 2, BOLD_HEIGHT);
    pokeb(font.segment, 3, BOLD_WIDTH);
    for (unsigned i = 0; i < BOLD_CHAR_COUNT * BOLD_HEIGHT; ++i) {
        uint8_t row = peekb(planar_text.rom_font_8x8.segment, uint16_t(planar_text.rom_font_8x8.offset + BOLD_FIRST_CHAR * 8 + i));
        uint8_t left_first = BIT_REVERSE[row];  // user fonts keep the leftmost pixel in bit 0
        pokeb(font.segment, uint16_t(4 + i), uint8_t(left_first | left_first << 1));
    }
    return font;
}

// The world, drawn once into the page at page_offset.
void draw_world(const Demo& demo, uint16_t page) {
    const int16_t w = demo.world_width, h = demo.world_height;
    pattern_fill_rect(0, 0, w, h, page, demo.checker);
    fill_rect(0, 0, w, 3, page, WHITE);  // a frame; its edges fall inside byte columns
    fill_rect(0, int16_t(h - 3), w, h, page, WHITE);
    fill_rect(0, 0, 3, h, page, WHITE);
    fill_rect(int16_t(w - 3), 0, w, h, page, WHITE);

    // Bars of odd widths at odd places exercise the edge masks.
    for (int16_t i = 0; i < 16; ++i) {
        int16_t left = int16_t(9 + i * 19);
        fill_rect(left, 12, int16_t(left + 1 + i), 36, page, uint16_t(FIRST_HUE + i * 4));
    }

    select_font(FONT_8X8);
    print_at(10, 44, page, WHITE, "Transparent 8x8 text, %d x %d world", w, h);
    select_font(FONT_8X14);
    print_at_opaque(10, 56, page, YELLOW, BLACK, "Opaque 8x14 text");
    select_font(FONT_USER);
    print_at(10, 76, page, YELLOW, "A bold user font");
    print_at_opaque(10, 88, page, BLACK, GREY, "also opaque");
    select_font(FONT_8X8);

    // A wall: one brick tile drawn with a pattern fill, then doubled by copies
    // within the page. copy_rect_in_page copies byte columns sx1 / 4 through
    // (sx2 + 3) / 4, so whole columns from x to x + width take sx2 = x + width - 4.
    const int16_t wall_y = 104, wall_height = 16, wall_left = 8, wall_length = int16_t(w - 16), tile = 32;
    pattern_fill_rect(wall_left, wall_y, wall_left + tile, int16_t(wall_y + wall_height), page, demo.bricks);
    for (int16_t done = tile; done < wall_length;) {
        int16_t part = std::min<int16_t>(done, int16_t(wall_length - done));
        copy_rect_in_page(wall_left, wall_y, int16_t(wall_left + part - 4), int16_t(wall_y + wall_height - 1),
                          int16_t(wall_left + done), wall_y, page);
        done = int16_t(done + part);
    }

    // A sign stamped along the world with latch copies of one drawn original.
    const int16_t sign_y = 128;
    fill_rect(8, sign_y, 72, int16_t(sign_y + 20), page, BROWN);
    print_at(12, int16_t(sign_y + 6), page, WHITE, "PLANAR");
    const uint16_t pitch = uint16_t(planar_screen.logical_width);
    for (int16_t x = 88; x + 64 <= w - 8; x += 80)
        copy_rect(8, sign_y, 72, int16_t(sign_y + 20), x, sign_y, page, page, pitch, pitch);
}

// The split screen has one copy only, always on view: it is redrawn only
// when its text changes, so that it does not flicker.
void draw_status(const Demo& demo, int16_t x, int16_t y) {
    const char* paging = demo.double_buffered ? "2 PAGES" : "1 PAGE";
    print_at_opaque(4, 0, 0, WHITE, DARK_GREY, "MODE %d %dx%d VIEW %3d,%3d %s ", planar_screen.mode_number,
                    planar_screen.screen_width, planar_screen.screen_height, x, y, paging);
    const char* keys = demo.split_fixed ? "ARROWS SCROLL, ESC QUIT" : "ARROWS SCROLL, S SPLIT, ESC QUIT";
    print_at_opaque(4, 8, 0, YELLOW, DARK_GREY, "%s", keys);
}

// Moves the ball and redraws it on the page about to be shown: the ball that
// page showed two frames ago is covered with the background first.
void move_ball(Demo& demo, uint16_t page, int page_index) {
    Ball& b = demo.ball;
    if (b.x + b.dx < 4 || b.x + b.dx + BALL_SIZE > demo.world_width - 4) b.dx = int16_t(-b.dx);
    if (b.y + b.dy < 150 || b.y + b.dy + BALL_SIZE > demo.world_height - 4) b.dy = int16_t(-b.dy);
    b.x = int16_t(b.x + b.dx);
    b.y = int16_t(b.y + b.dy);

    int16_t old_x = demo.ball_drawn_x[page_index], old_y = demo.ball_drawn_y[page_index];
    pattern_fill_rect(old_x, old_y, int16_t(old_x + BALL_SIZE), int16_t(old_y + BALL_SIZE), page, demo.checker);
    fill_rect(b.x, b.y, int16_t(b.x + BALL_SIZE), int16_t(b.y + BALL_SIZE), page, LIGHT_RED);
    fill_rect(int16_t(b.x + 3), int16_t(b.y + 3), int16_t(b.x + 6), int16_t(b.y + 6), page, WHITE);
    demo.ball_drawn_x[page_index] = b.x;
    demo.ball_drawn_y[page_index] = b.y;
}

void toggle_split(Demo& demo) {
    if (demo.split_shown) hide_split_screen();
    else show_split_screen();
    if (!planar_screen.screen_op_error) demo.split_shown = !demo.split_shown;
}

// BIOS keyboard service (int 16h), function 00h: the next key, its scan code in AH.
uint8_t read_scan_code() {
    union REGS registers{};
    registers.h.ah = 0x00;
    int86(0x16, &registers, &registers);
    return registers.h.ah;
}

int16_t clamp(int16_t value, int16_t high) { return value < 0 ? 0 : value > high ? high : value; }

bool parse_mode(int argc, char** argv, int16_t& mode) {
    mode = DEFAULT_MODE;
    if (argc < 2) return true;
    char* end = nullptr;
    long value = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || value < 0 || value >= PLANAR_MODE_COUNT) return false;
    mode = int16_t(value);
    return true;
}

void show_usage() {
    std::printf("Usage: PLANDEMO [mode]\n");
    std::printf("\n");
    std::printf("[mode]  - planar mode 0 to 11 (default 1); mode 1 is 320x240\n");
    std::printf("\n");
    std::printf("The arrow keys scroll the world, S shows or hides the split screen, Escape ends.\n");
}

}  // namespace

int plandemo_main(int argc, char** argv) {
    if (HelpOrVersion answer = handles_help_or_version(argc, argv, PROGRAM_NAME, show_usage); answer.handled)
        return answer.exit_status;
    int16_t mode;
    if (!parse_mode(argc, argv, mode)) {
        std::printf("usage: plandemo [mode], mode 0 to 11 (default 1)\n");
        return 1;
    }

    Demo demo{};
    demo.checker = far_copy(CHECKER, sizeof CHECKER);
    demo.bricks = far_copy(BRICKS, sizeof BRICKS);

    // Set-up order: mode, then split screen, then double buffering.
    restore_text_mode();
    char title[32];
    std::snprintf(title, sizeof title, "%s - mode %d", PROGRAM_NAME, int(mode));
    machine_set_window_title(title);
    planar_set_mode(mode, 0);
    apply_logical_width(int16_t(planar_screen.screen_width + EXTRA_WIDTH), planar_screen.screen_width);
    text_init();
    demo.bold_font = make_bold_font();
    if (is_null(demo.checker) || is_null(demo.bricks) || is_null(demo.bold_font)) {
        restore_text_mode();
        std::printf("plandemo: not enough memory\n");
        return 1;
    }
    register_user_font(demo.bold_font);

    demo.view_rows = int16_t(planar_screen.screen_height - STATUS_ROWS);
    set_split_screen(demo.view_rows);
    fill_rect(0, 0, planar_screen.screen_width, STATUS_ROWS, 0, DARK_GREY);  // the split-screen area starts at offset 0
    demo.split_shown = true;
    demo.split_fixed = planar_screen.mode_number > 4;

    // Two pages only when each can hold the whole view; otherwise one big page.
    demo.double_buffered = planar_screen.logical_height / 2 >= demo.view_rows;
    if (demo.double_buffered) set_double_buffer(int16_t(demo.view_rows + SCROLL_ROOM));
    // The world fills the page but stays clear of the pattern store in the last four bytes.
    demo.world_width = planar_screen.logical_width;
    demo.world_height = std::min<int16_t>(
        planar_screen.logical_height, int16_t((PATTERN_STORE_OFFSET - planar_screen.page0_offset) / planar_screen.row_bytes));

    draw_world(demo, planar_screen.page0_offset);
    if (demo.double_buffered)
        copy_rect(0, 0, demo.world_width, demo.world_height, 0, 0, planar_screen.page0_offset, planar_screen.page1_offset,
                  uint16_t(demo.world_width), uint16_t(demo.world_width));
    demo.ball = {20, 160, 2, 1};
    for (int page = 0; page < 2; ++page) {
        demo.ball_drawn_x[page] = demo.ball.x;
        demo.ball_drawn_y[page] = demo.ball.y;
    }

    int16_t x = 0, y = 0, status_x = -1, status_y = -1;
    for (bool running = true; running;) {
        while (kbhit()) {
            switch (read_scan_code()) {
            case KEY_ESCAPE: running = false; break;
            case KEY_LEFT: x = int16_t(x - SCROLL_STEP); break;
            case KEY_RIGHT: x = int16_t(x + SCROLL_STEP); break;
            case KEY_UP: y = int16_t(y - SCROLL_STEP); break;
            case KEY_DOWN: y = int16_t(y + SCROLL_STEP); break;
            case KEY_S: toggle_split(demo); break;
            default: break;
            }
        }
        x = clamp(x, planar_screen.max_scroll_x);
        y = clamp(y, planar_screen.max_scroll_y);  // it changes when the split screen comes or goes

        if (demo.double_buffered) {
            move_ball(demo, planar_screen.hidden_page_offset, planar_screen.hidden_page);
            page_flip(x, y);  // waits for the retrace that shows the new page
        } else {
            move_ball(demo, planar_screen.page0_offset, 0);
            set_view_start(x, y);
        }
        if (x != status_x || y != status_y) {
            draw_status(demo, x, y);
            status_x = x;
            status_y = y;
        }
    }

    restore_text_mode();
    farfree(demo.bold_font);
    farfree(demo.bricks);
    farfree(demo.checker);
    return 0;
}
