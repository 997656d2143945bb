#include "display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_keys.h"
#include "keyboard_controller.h"
#include "screenshot.h"
#include "vga.h"

namespace {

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

struct Display {
    bool headless = false;
    bool open_failed = false;  // reported once; the program runs on without the window until text mode
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    bool fullscreen = false;

    uint32_t countdown = 1, calls_per_check = 1;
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
Display display;

int64_t host_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool is_text_mode(int bios_mode) { return bios_mode <= 3 || bios_mode == 7; }

// The host display's refresh; where it does not say (the dummy and offscreen
// drivers), the emulated adapter's own, as a VGA monitor would show it.
void read_refresh_rate() {
    SDL_DisplayMode mode{};
    double hz = vga_refresh_hz();
    if (SDL_GetWindowDisplayMode(display.window, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    if (!(hz >= MIN_REFRESH_HZ && hz <= MAX_REFRESH_HZ)) hz = FALLBACK_REFRESH_HZ;
    display.refresh_interval_ns = int64_t(1e9 / hz);
}

void send_bytes(const ScanBytes& scan) {
    for (int i = 0; i < scan.count; ++i) keyboard_send(scan.bytes[i]);
}

// Closing the window presses Escape and lets it go ESCAPE_HOLD_NS later, as a
// hand would: a program that polls a key state table between blits must see
// the key down at least once.
void press_escape() {
    send_bytes(key_make_bytes(SDL_SCANCODE_ESCAPE));
    display.escape_release_ns = host_now_ns() + ESCAPE_HOLD_NS;
}

void release_escape_when_due(int64_t now) {
    if (display.escape_release_ns == 0 || now < display.escape_release_ns) return;
    display.escape_release_ns = 0;
    send_bytes(key_break_bytes(SDL_SCANCODE_ESCAPE));
}

void destroy_window() {
    if (display.escape_release_ns) release_escape_when_due(display.escape_release_ns);  // it goes up with the window
    if (display.texture) SDL_DestroyTexture(display.texture);
    if (display.renderer) SDL_DestroyRenderer(display.renderer);
    if (display.window) SDL_DestroyWindow(display.window);
    display.texture = nullptr;
    display.renderer = nullptr;
    display.window = nullptr;
    display.texture_width = display.texture_height = 0;
    display.fullscreen = false;
    std::memset(display.held_by_host, 0, sizeof display.held_by_host);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void report_open_failure() {
    std::fprintf(stderr, "cannot open the window: %s (running without it)\n", SDL_GetError());
    display.open_failed = true;
    destroy_window();
}

// Left to itself SDL falls back to a driver that shows nothing when no
// display answers. Unless SDL_VIDEODRIVER names a driver, only those that
// put a window on a screen are tried, so that a missing display is reported.
// (Wayland only with a Wayland display: without one its library prints a
// line of its own.)
std::string drivers_with_a_screen() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY")) continue;
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

void open_window() {
    // Ctrl+C in the terminal must still end the program, not arrive as a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
    // Closing the window is a close event, not also a quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) {
        std::string drivers = drivers_with_a_screen();
        if (drivers.empty()) {
            SDL_SetError("no video driver that shows a window");
            return report_open_failure();
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return report_open_failure();
    std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") {
        // Drawn for no one: plain memory, not a GL rasteriser in software
        // with a thread for every core.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    display.window = SDL_CreateWindow("ZOV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, INITIAL_WIDTH,
                                      INITIAL_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!display.window) return report_open_failure();
    // No vsync: a present must never make the program wait for the monitor.
    display.renderer = SDL_CreateRenderer(display.window, -1, 0);
    if (!display.renderer) return report_open_failure();
    // Keys arrive as scan codes; text input would only bring up input methods.
    SDL_StopTextInput();
    read_refresh_rate();
    int64_t now = host_now_ns();
    display.last_check_ns = display.next_poll_ns = display.next_present_ns = now;
    display.countdown = display.calls_per_check = 1;
    display.present_cost = display.poll_cost = {};
    display.stale = true;
}

// Black bars beside or above and below the picture; the picture itself is
// drawn over whole, so clearing only the bars spares a software renderer
// a pass over the window.
void clear_bars(const SDL_Rect& picture, int width, int height) {
    SDL_Rect bars[2];
    if (picture.x > 0) {
        bars[0] = {0, 0, picture.x, height};
        bars[1] = {picture.x + picture.w, 0, width - picture.x - picture.w, height};
    } else if (picture.y > 0) {
        bars[0] = {0, 0, width, picture.y};
        bars[1] = {0, picture.y + picture.h, width, height - picture.y - picture.h};
    } else {
        return;
    }
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderFillRects(display.renderer, bars, 2);
}

bool frame_is_shown() {
    const Frame& frame = display.frame;
    return !display.stale && frame.width == display.shown_width && frame.height == display.shown_height &&
           frame.pixels == display.shown_pixels && frame.palette == display.shown_palette;
}

bool upload_frame() {
    const Frame& frame = display.frame;
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        return false;
    if (frame.width != display.texture_width || frame.height != display.texture_height) {
        if (display.texture) SDL_DestroyTexture(display.texture);
        display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            frame.width, frame.height);
        display.texture_width = display.texture ? frame.width : 0;
        display.texture_height = display.texture ? frame.height : 0;
        if (!display.texture) return false;
    }
    uint32_t argb[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = &frame.palette[size_t(i) * 3];
        argb[i] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(display.texture, nullptr, &texels, &pitch) != 0) return false;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* source = frame.pixels.data() + size_t(y) * size_t(frame.width);
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + size_t(y) * size_t(pitch));
        for (int x = 0; x < frame.width; ++x) row[x] = argb[source[x]];
    }
    SDL_UnlockTexture(display.texture);
    return true;
}

// Whether the adapter still holds what the last render saw: the planes and
// every register file, the DAC and the latched start address. (Latches,
// indexes and the retrace count leave the picture as it is.) Comparing is a
// tenth of the cost of rendering, and a program that redraws the same
// picture again and again is the common case in a benchmark loop.
bool vga_unchanged_since_render() {
    const VgaState* last = display.rendered_vga.get();
    return last && std::memcmp(last->plane_memory, vga.plane_memory, sizeof vga.plane_memory) == 0 &&
           std::memcmp(last->seq, vga.seq, sizeof vga.seq) == 0 &&
           std::memcmp(last->crtc, vga.crtc, sizeof vga.crtc) == 0 &&
           std::memcmp(last->gc, vga.gc, sizeof vga.gc) == 0 &&
           std::memcmp(last->attr, vga.attr, sizeof vga.attr) == 0 &&
           std::memcmp(last->dac, vga.dac, sizeof vga.dac) == 0 && last->misc_output == vga.misc_output &&
           last->dac_mask == vga.dac_mask && last->display_start_latched == vga.display_start_latched;
}

void render_frame() {
    if (!display.rendered_vga) display.rendered_vga = std::make_unique<VgaState>();
    std::memcpy(static_cast<void*>(display.rendered_vga.get()), &vga, sizeof vga);
    vga_render(display.frame);
    ++display.stats.renders;
}

void present_frame() {
    if (!display.stale && vga_unchanged_since_render()) return;
    render_frame();
    if (frame_is_shown()) return;
    if (!upload_frame()) return;
    int width = INITIAL_WIDTH, height = INITIAL_HEIGHT;
    SDL_GetRendererOutputSize(display.renderer, &width, &height);
    PictureRect picture = display_picture_rect(width, height);
    SDL_Rect rect{picture.x, picture.y, picture.width, picture.height};
    clear_bars(rect, width, height);
    SDL_RenderCopy(display.renderer, display.texture, nullptr, &rect);
    SDL_RenderPresent(display.renderer);
    display.shown_pixels = display.frame.pixels;
    display.shown_palette = display.frame.palette;
    display.shown_width = display.frame.width;
    display.shown_height = display.frame.height;
    display.stale = false;
    ++display.stats.presents;
}

void take_screenshot() {
    Frame frame;  // apart from the window's own, which shows what was last presented
    vga_render(frame);
    ScreenshotResult result = screenshot_save(frame);
    if (result.ok) std::fprintf(stderr, "screenshot %s\n", result.name.c_str());
    else std::fprintf(stderr, "%s\n", result.error.c_str());
}

void toggle_fullscreen() {
    display.fullscreen = !display.fullscreen;
    SDL_SetWindowFullscreen(display.window, display.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    read_refresh_rate();
    display.stale = true;
}

void handle_key(const SDL_KeyboardEvent& event) {
    SDL_Scancode key = event.keysym.scancode;
    if (key < 0 || key >= SDL_NUM_SCANCODES) return;
    if (event.type == SDL_KEYUP) {
        if (display.held_by_host[key]) display.held_by_host[key] = false;
        else send_bytes(key_break_bytes(key));
        return;
    }
    if (event.repeat) {
        if (!display.held_by_host[key]) send_bytes(key_make_bytes(key));
        return;
    }
    // Only a fresh press can be a host key: a key already held by the guest
    // keeps going to the guest until it is released.
    switch (host_key_of(key, event.keysym.mod)) {
    case HostKey::toggle_fullscreen: display.held_by_host[key] = true; toggle_fullscreen(); return;
    case HostKey::screenshot:        display.held_by_host[key] = true; take_screenshot(); return;
    case HostKey::none:              send_bytes(key_make_bytes(key)); return;
    }
}

void handle_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:           press_escape(); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: read_refresh_rate(); display.stale = true; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:        display.stale = true; break;
    default: break;
    }
}

void poll_events() {
    SDL_Event event;
    while (display.window && SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:       handle_key(event.key); break;
        case SDL_WINDOWEVENT: handle_window_event(event.window); break;
        case SDL_QUIT:        press_escape(); break;
        default: break;
        }
    }
}

void note_cost(CostAverage& cost, int64_t run_ns) {
    double run = double(run_ns);
    if (cost.runs++ == 0) return;
    if (cost.runs == 2) cost.ns = run;
    else cost.ns += (std::min(run, 4 * cost.ns) - cost.ns) / 4;
}

// How often a task may run within budget, at most every shortest_ns.
int64_t interval_within(const CostAverage& cost, double budget, int64_t shortest_ns) {
    return std::max(shortest_ns, int64_t(cost.ns / budget));
}

// Keeps to a beat; after a long gap starts a new one.
void schedule_next(int64_t& next_ns, int64_t now, int64_t interval) {
    next_ns += interval;
    if (next_ns <= now) next_ns = now + interval;
}

// The service points' countdown, sized so that the clock is read about every CLOCK_CHECK_NS.
void adapt_countdown(int64_t since_check) {
    if (since_check < CLOCK_CHECK_NS / 2 && display.calls_per_check < MAX_CALLS_PER_CHECK)
        display.calls_per_check *= 2;
    else if (since_check > CLOCK_CHECK_NS * 2)
        display.calls_per_check = uint32_t(std::max<int64_t>(1, display.calls_per_check * CLOCK_CHECK_NS / since_check));
    display.countdown = display.calls_per_check;
}

// The slow path of a service point, reached about every CLOCK_CHECK_NS.
[[gnu::noinline]] void display_check_clock() {
    if (!display.window) {
        display.countdown = NO_WINDOW_COUNTDOWN;
        return;
    }
    int64_t now = host_now_ns();
    adapt_countdown(now - display.last_check_ns);
    display.last_check_ns = now;
    ++display.stats.clock_checks;

    if (now >= display.next_poll_ns) {
        poll_events();
        int64_t done = host_now_ns();
        note_cost(display.poll_cost, done - now);
        display.stats.busy_ns += done - now;
        ++display.stats.polls;
        schedule_next(display.next_poll_ns, now, interval_within(display.poll_cost, POLL_BUDGET, EVENT_POLL_NS));
        now = done;
    }
    release_escape_when_due(now);
    if (display.window && now >= display.next_present_ns) {
        present_frame();
        int64_t done = host_now_ns();
        note_cost(display.present_cost, done - now);
        display.stats.busy_ns += done - now;
        schedule_next(display.next_present_ns, now,
                      interval_within(display.present_cost, PRESENT_BUDGET, display.refresh_interval_ns));
    }
}

}  // namespace

void display_mode_changed(int bios_mode) {
    if (is_text_mode(bios_mode)) {
        display.open_failed = false;  // the next graphics mode tries again
        return display_close();
    }
    if (display.window) {
        display.stale = true;
        return;
    }
    if (display.headless || display.open_failed) return;
    open_window();
}

void display_service_point() {
    // The same countdown with or without a window, so that an open window
    // costs the service points nothing until it has something to do.
    if (--display.countdown != 0) return;
    display_check_clock();
}

void display_close() { destroy_window(); }

PictureRect display_picture_rect(int width, int height) {
    PictureRect rect{0, 0, width, height};
    if (width * 3 > height * 4) rect.width = height * 4 / 3;
    else rect.height = width * 3 / 4;
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    return rect;
}

DisplayStats display_stats() { return display.stats; }

bool display_is_open() { return display.window != nullptr; }

void display_set_headless(bool headless) {
    display.headless = headless;
    if (headless) display_close();
}
