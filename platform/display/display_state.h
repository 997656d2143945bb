// What the window's three parts share: the window (display_window.cpp),
// the frames it presents (display_presentation.cpp) and the pacing of both
// at the service points (display_pacing.cpp).
#pragma once
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "vga.h"

namespace display_parts {

// Every service point counts down; only at zero is the host clock read. The
// count adapts so that the clock is read about every CLOCK_CHECK_NS, however
// fast the program calls; a short interval keeps the first check after the
// program slows down from coming late.
constexpr int64_t CLOCK_CHECK_NS = 100'000;
constexpr uint32_t MAX_CALLS_PER_CHECK = 1u << 16;
constexpr uint32_t NO_WINDOW_COUNTDOWN = 1u << 30;  // opening the window starts a new count
constexpr int64_t EVENT_POLL_NS = 2'000'000;
constexpr double FALLBACK_REFRESH_HZ = 60, MIN_REFRESH_HZ = 24, MAX_REFRESH_HZ = 480;
// A frame is presented at every refresh of the host display and events are
// read every EVENT_POLL_NS, unless that costs so much (a software renderer, a
// slow GL, a distant X server) that it would take more than these shares of
// the program's time: then they come as often as the shares allow.
constexpr double PRESENT_BUDGET = 0.01;
constexpr double POLL_BUDGET = 0.004;
constexpr int64_t ESCAPE_HOLD_NS = 100'000'000;
constexpr int INITIAL_WIDTH = 640, INITIAL_HEIGHT = 480;  // 4:3, twice a 320-pixel row

// What a task has cost lately. The first run after the window opens sets
// things up (a GL context, the texture) and is not counted; a run far dearer
// than the average (the host took the processor away) counts as four times
// the average, so that one hiccup does not hold the frames back for seconds.
struct CostAverage {
    double ns = 0;
    uint32_t runs = 0;
};

// The display's whole state: one window per process.
struct Display {
    bool open_failed = false;  // reported once; the program runs on without the window until text mode
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    bool fullscreen = false;
    std::string title = "ZOV";

    uint32_t calls_per_check = 1;  // the service points' countdown starts from it (display.h)
    int64_t last_check_ns = 0, next_poll_ns = 0, next_present_ns = 0;
    int64_t refresh_interval_ns = int64_t(1e9 / FALLBACK_REFRESH_HZ);
    CostAverage present_cost;  // one render and present, as it has cost lately
    CostAverage poll_cost;     // one reading of the events

    Frame frame;
    // What the window shows now; an unchanged frame is not presented again.
    std::vector<uint8_t> shown_pixels;
    std::array<uint8_t, 768> shown_palette{};
    std::unique_ptr<VgaState> rendered_vga;  // the adapter as it was at the last render
    int shown_width = 0, shown_height = 0;
    bool stale = true;  // the window needs a new present whatever the frame

    DisplayStats stats;
    bool held_by_host[SDL_NUM_SCANCODES] = {};
    int64_t escape_release_ns = 0;  // when the Escape of a close request goes up; 0: none held  // host-key presses whose repeats and release the guest must not see
};
extern Display display;

inline int64_t host_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// display_window.cpp
void read_refresh_rate();
void poll_events();
void release_escape_when_due(int64_t now);
void destroy_window();

// display_presentation.cpp
void present_frame();
void take_screenshot();

// display_pacing.cpp

}  // namespace display_parts
