// The window under SDL's dummy driver: opening and closing with the video
// mode, keys to scan codes through the keyboard controller, host keys,
// closing as Escape, screenshots and the picture's place in the window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bios.h"
#include "display.h"
#include "dos.h"
#include "keyboard_controller.h"
#include "clock.h"
#include "machine.h"
#include "run_control.h"
#include "ports.h"
#include "screenshot.h"
#include "vga.h"

namespace {

namespace fs = std::filesystem;

void set_mode(uint8_t mode) {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(0x10, &regs, &regs);
    ASSERT_EQ(bios_video_mode(), mode);
}

class DisplayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        MachineOptions options;
        options.manual_clock = true;
        options.headless = false;
        machine_reset(options);
        disable();                // scan codes are read from port 60h, not by the BIOS
        set_mode(0x13);
        ASSERT_TRUE(display_is_open());
    }
    void TearDown() override { display_close(); }
};

// Runs the window's service points until it has read SDL's events once more.
void let_window_poll() {
    uint64_t polls = display_stats().polls;
    for (int i = 0; i < 5000 && display_stats().polls == polls; ++i) {
        display_service_point();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_GT(display_stats().polls, polls) << "the window never polled its events";
}

// Every byte the keyboard controller delivers, read from port 60h, the clock
// moved on to each byte's time.
std::vector<uint8_t> controller_bytes() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000 && !keyboard_idle(); ++i) {
        uint64_t at = 0;
        if (keyboard_next_delivery(at) && at > clock_now()) clock_advance(at - clock_now());
        service_point();
        if (port_in8(0x64) & 1) bytes.push_back(port_in8(0x60));
    }
    return bytes;
}

struct KeyEvent {
    bool down;
    SDL_Scancode key;
    uint16_t modifiers = KMOD_NONE;
    bool repeat = false;
};

void push_key(const KeyEvent& key) {
    SDL_Event event{};
    event.type = key.down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = key.down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = key.repeat;
    event.key.keysym.scancode = key.key;
    event.key.keysym.mod = key.modifiers;
    SDL_PushEvent(&event);
}

void push_window_event(uint8_t window_event) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = window_event;
    SDL_PushEvent(&event);
}

std::vector<uint8_t> bytes_for(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& key : keys) push_key(key);
    let_window_poll();
    return controller_bytes();
}

constexpr bool DOWN = true, UP = false;

struct TypingCase {
    const char* what;
    std::vector<KeyEvent> keys;
    std::vector<uint8_t> bytes;
};

const TypingCase TYPING[] = {
    {"grey Right held, repeating",
     {{DOWN, SDL_SCANCODE_RIGHT}, {DOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, true}, {DOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, true},
      {UP, SDL_SCANCODE_RIGHT}},
     {0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD}},
    {"keypad Up and grey Left together",
     {{DOWN, SDL_SCANCODE_KP_8}, {DOWN, SDL_SCANCODE_LEFT}, {UP, SDL_SCANCODE_KP_8}, {UP, SDL_SCANCODE_LEFT}},
     {0x48, 0xE0, 0x4B, 0xC8, 0xE0, 0xCB}},
    {"Escape",
     {{DOWN, SDL_SCANCODE_ESCAPE}, {UP, SDL_SCANCODE_ESCAPE}},
     {0x01, 0x81}},
    {"Alt+Enter stays with the window, Alt alone reaches the guest",
     {{DOWN, SDL_SCANCODE_LALT}, {DOWN, SDL_SCANCODE_RETURN, KMOD_LALT},
      {DOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true}, {UP, SDL_SCANCODE_RETURN, KMOD_LALT},
      {DOWN, SDL_SCANCODE_RETURN, KMOD_LALT}, {UP, SDL_SCANCODE_RETURN, KMOD_LALT},  // and back
      {UP, SDL_SCANCODE_LALT}},
     {0x38, 0xB8}},
    {"Enter held before Alt goes on to the guest",
     {{DOWN, SDL_SCANCODE_RETURN}, {DOWN, SDL_SCANCODE_LALT}, {DOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true},
      {UP, SDL_SCANCODE_RETURN, KMOD_LALT}, {UP, SDL_SCANCODE_LALT}},
     {0x1C, 0x38, 0x1C, 0x9C, 0xB8}},
    {"a key the PC lacks sends nothing",
     {{DOWN, SDL_SCANCODE_F13}, {UP, SDL_SCANCODE_F13}, {DOWN, SDL_SCANCODE_A}},
     {0x1E}},
};

TEST_F(DisplayWindow, KeysReachPort60hAsSet1CodesInOrder) {
    for (const TypingCase& c : TYPING) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytes_for(c.keys), c.bytes);
    }
    EXPECT_TRUE(display_is_open());  // the fullscreen toggles left the window in place
}

// Service points until the keyboard controller has something queued.
void run_window_until_key() {
    for (int i = 0; i < 20000 && keyboard_idle(); ++i) {
        display_service_point();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The release comes a moment later, as from a hand: a program that polls its
// key table between blits must find Escape down at least once.
TEST_F(DisplayWindow, ClosingTheWindowPressesAndThenReleasesEscape) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    let_window_poll();
    EXPECT_EQ(controller_bytes(), std::vector<uint8_t>{0x01});
    run_window_until_key();
    EXPECT_EQ(controller_bytes(), std::vector<uint8_t>{0x81});

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    let_window_poll();
    EXPECT_EQ(controller_bytes(), std::vector<uint8_t>{0x01});
    run_window_until_key();
    EXPECT_EQ(controller_bytes(), std::vector<uint8_t>{0x81});
    EXPECT_TRUE(display_is_open());  // the program decides what Escape means
}

TEST_F(DisplayWindow, AnEscapeStillDownGoesUpWhenTheWindowCloses) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    let_window_poll();
    set_mode(0x03);
    EXPECT_EQ(controller_bytes(), (std::vector<uint8_t>{0x01, 0x81}));
}

TEST_F(DisplayWindow, TextModeClosesTheWindowAndAGraphicsModeOpensItAgain) {
    set_mode(0x03);
    EXPECT_FALSE(display_is_open());
    set_mode(0x13);
    EXPECT_TRUE(display_is_open());
    set_mode(0x13);  // a second graphics mode set keeps the same window
    EXPECT_TRUE(display_is_open());
}

TEST_F(DisplayWindow, TheTitleNamesTheProgramAndItsFile) {
    set_mode(0x03);
    display_set_title("ZOVSHOW - BALL.ZOV");
    set_mode(0x13);
    EXPECT_EQ(display_title(), "ZOVSHOW - BALL.ZOV");  // as the window opens
    display_set_title("ZOVSHOW - SHIP.ZOV");
    EXPECT_EQ(display_title(), "ZOVSHOW - SHIP.ZOV");  // and while it is open
    display_set_title("ZOV");
}

TEST_F(DisplayWindow, AHeadlessMachineHasNoWindow) {
    display_set_headless(true);
    EXPECT_FALSE(display_is_open());
    set_mode(0x13);
    EXPECT_FALSE(display_is_open());
    display_service_point();  // harmless without a window
    display_set_headless(false);
    set_mode(0x13);
    EXPECT_TRUE(display_is_open());
}

// Service points for a while of host time: long enough for several refreshes.
void run_window_for(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        display_service_point();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Service points until the window has presented count frames in all.
void run_window_until_presents(uint64_t count) {
    for (int i = 0; i < 20000 && display_stats().presents < count; ++i) {
        display_service_point();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_GE(display_stats().presents, count);
}

TEST_F(DisplayWindow, PresentsWhatChangedAndNothingElse) {
    run_window_until_presents(display_stats().presents + 1);  // the cleared screen
    DisplayStats shown = display_stats();

    run_window_for(std::chrono::milliseconds(100));
    pokeb(0xA000, 0, 0x00);  // the byte that is there already
    run_window_for(std::chrono::milliseconds(100));
    EXPECT_EQ(display_stats().renders, shown.renders) << "an unchanged adapter is not rendered again";
    EXPECT_EQ(display_stats().presents, shown.presents);

    pokeb(0xA000, 0, 0x0F);
    run_window_until_presents(shown.presents + 1);

    outp(0x3C8, 0x0F);  // the palette alone
    outp(0x3C9, 0x3F);
    outp(0x3C9, 0x00);
    outp(0x3C9, 0x00);
    run_window_until_presents(shown.presents + 2);
}

TEST_F(DisplayWindow, CtrlF5WritesAScreenshotOfTheModeAndTellsItsName) {
    fs::path dir = fs::temp_directory_path() / ("zov-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    for (uint16_t x = 0; x < 320; ++x) pokeb(0xA000, uint16_t(x + 100 * 320), uint8_t(x));

    ::testing::internal::CaptureStderr();
    std::vector<uint8_t> bytes = bytes_for({{DOWN, SDL_SCANCODE_LCTRL}, {DOWN, SDL_SCANCODE_F5, KMOD_LCTRL},
                                            {UP, SDL_SCANCODE_F5, KMOD_LCTRL}, {UP, SDL_SCANCODE_LCTRL}});
    std::string said = ::testing::internal::GetCapturedStderr();
    fs::current_path(previous);

    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1D, 0x9D}));  // F5 never reaches the guest
    EXPECT_EQ(said, "screenshot zov0001.png\n");
    Frame frame;
    vga_render(frame);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    ASSERT_TRUE(screenshot_write(frame, (dir / "expected.png").string()).ok);
    auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(contents(dir / "zov0001.png"), contents(dir / "expected.png"));
    fs::remove_all(dir);
}

struct RectCase {
    int width, height;
    PictureRect expected;
};

TEST(DisplayPicture, TheLargest4To3RectangleCentredInTheWindow) {
    const RectCase cases[] = {
        {640,  480,  {0,   0,  640,  480}},   // the window's first size: the picture fills it
        {800,  480,  {80,  0,  640,  480}},   // wider: bars left and right
        {640,  600,  {0,   60, 640,  480}},   // taller: bars above and below
        {1920, 1080, {240, 0,  1440, 1080}},  // fullscreen on a 16:9 display
        {641,  481,  {0,   0,  641,  480}},
        {1,    1,    {0,   0,  1,    0}},
    };
    for (const RectCase& c : cases) {
        PictureRect rect = display_picture_rect(c.width, c.height);
        EXPECT_EQ((std::vector<int>{rect.x, rect.y, rect.width, rect.height}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.width << "x" << c.height;
    }
}

}  // namespace
