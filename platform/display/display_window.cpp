// The window: opening and closing it as the modes change, the keys typed
// into it, fullscreen, and the events it brings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_keys.h"
#include "display_state.h"
#include "keyboard_controller.h"

namespace display_parts {

Display display;

}  // namespace display_parts

using namespace display_parts;

namespace {

bool is_text_mode(int bios_mode) { return bios_mode <= 3 || bios_mode == 7; }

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
    display.window = SDL_CreateWindow(display.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, INITIAL_WIDTH,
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
    display_countdown.countdown = display.calls_per_check = 1;
    display.present_cost = display.poll_cost = {};
    display.stale = true;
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

}  // namespace

namespace display_parts {

// The host display's refresh; where it does not say (the dummy and offscreen
// drivers), the emulated adapter's own, as a VGA monitor would show it.
void read_refresh_rate() {
    SDL_DisplayMode mode{};
    double hz = vga_refresh_hz();
    if (SDL_GetWindowDisplayMode(display.window, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    if (!(hz >= MIN_REFRESH_HZ && hz <= MAX_REFRESH_HZ)) hz = FALLBACK_REFRESH_HZ;
    display.refresh_interval_ns = int64_t(1e9 / hz);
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

}  // namespace display_parts

void display_mode_changed(int bios_mode) {
    if (is_text_mode(bios_mode)) {
        display.open_failed = false;  // the next graphics mode tries again
        return display_close();
    }
    if (display.window) {
        display.stale = true;
        return;
    }
    if (display_countdown.headless || display.open_failed) return;
    open_window();
}

void display_close() { destroy_window(); }

void display_set_title(const char* title) {
    display.title = title;
    if (display.window) SDL_SetWindowTitle(display.window, title);
}

std::string display_title() { return display.window ? SDL_GetWindowTitle(display.window) : display.title; }

bool display_is_open() { return display.window != nullptr; }

void display_set_headless(bool headless) {
    display_countdown.headless = headless;
    if (headless) display_close();
}
