// Without a display the window fails to open with one line naming the cause,
// once for each graphics mode session, and the program runs on headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "bios.h"
#include "display.h"
#include "dos.h"
#include "machine.h"
#include "run_control.h"

namespace {

void set_mode(uint8_t mode) {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(0x10, &regs, &regs);
    ASSERT_EQ(bios_video_mode(), mode);
}

// What a graphics mode session says on standard error.
std::string session_says() {
    ::testing::internal::CaptureStderr();
    set_mode(0x13);
    set_mode(0x13);
    for (int i = 0; i < 1000; ++i) service_point();
    EXPECT_FALSE(display_is_open());
    set_mode(0x03);
    return ::testing::internal::GetCapturedStderr();
}

void expect_one_line_naming(const std::string& said, const std::string& cause) {
    EXPECT_EQ(said.rfind("cannot open the window: ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line, once: " << said;
    EXPECT_NE(said.find(cause), std::string::npos) << "SDL's words on the cause: " << said;
}

TEST(DisplayWithoutVideo, SaysWhyOncePerGraphicsSessionAndRunsOnHeadless) {
    MachineOptions options;
    options.manual_clock = true;
    machine_reset(options);

    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    expect_one_line_naming(session_says(), "no-such-video-driver");

    // No display at all: SDL's own fallback to a driver that shows nothing is not taken.
    struct stat device;
    if (stat("/dev/dri", &device) == 0) GTEST_SKIP() << "a DRM device could give this machine a display";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    expect_one_line_naming(session_says(), "not available");
}

}  // namespace
