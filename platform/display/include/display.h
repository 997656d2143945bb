// The SDL2 window that shows the VGA screen while a program is in a graphics
// mode, and turns the keys typed into it into set-1 scan codes.
//
// The window opens when a program sets a graphics mode and closes when it
// returns to text mode (mode 3). It keeps the monitor's 4:3 shape, scales to
// its size and is resizable; Alt+Enter toggles fullscreen and Ctrl+F5 writes
// a screenshot (zov0001.png, ... in the current directory). Without a display
// the window fails to open with a one-line message on standard error and the
// program runs on without it. With SDL_VIDEODRIVER=dummy or offscreen it
// opens into memory: nothing is shown and no display is needed.
#pragma once
#include <cstdint>
#include <string>

void display_mode_changed(int bios_mode);  // opens on a graphics mode, closes on mode 3
// Called from every service point. It reads the host clock only now and then,
// polls SDL's events at most every 2 ms and renders and presents a frame at
// most once per refresh of the host display, so that it costs the loop
// around it next to nothing. Where presenting is dear (software GL, a
// distant X server) frames come less often, so that the window never takes
// more than about 1 % of the program's time; an adapter that has not changed
// is not rendered again. Keys go to keyboard_send in the order they came.
//
// The service points' part of the state is here so that their fast path,
// a countdown, is inline; display_check_clock is the slow path at zero.
struct DisplayCountdown {
    uint32_t countdown = 1;
    bool headless = false;  // see display_set_headless
};
extern DisplayCountdown display_countdown;
void display_check_clock();
inline void display_service_point() {
    if (display_countdown.headless) return;
    // The same countdown with or without a window, so that an open window
    // costs the service points nothing until it has something to do.
    if (--display_countdown.countdown == 0) display_check_clock();
}
void display_close();
bool display_is_open();
// The window's title, at once when it is open and whenever it opens later;
// "ZOV" until a program names itself and its file.
void display_set_title(const char* title);
std::string display_title();  // the open window's own, or the one it will open with
// Where the picture goes in a window of width x height: the largest 4:3
// rectangle, centred, as a VGA monitor shows every mode (a 320x200 pixel is
// 1.2 times as tall as it is wide); the rest is black.
struct PictureRect {
    int x, y, width, height;
};
PictureRect display_picture_rect(int width, int height);

// What the window has cost so far: benchmarks weigh busy_ns against their loop.
struct DisplayStats {
    uint64_t clock_checks = 0;  // service points that read the host clock
    uint64_t polls = 0;         // times SDL's events were read
    uint64_t renders = 0;       // frames rendered from the VGA
    uint64_t presents = 0;      // of those, frames that had changed and were shown
    int64_t busy_ns = 0;        // host time spent in all of that
};
DisplayStats display_stats();

// A headless machine (tests) never opens the window and its service points
// leave the display alone; switching it on closes an open one.
void display_set_headless(bool headless);
