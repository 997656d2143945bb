// Without a display the window fails to open with one line naming the cause,
// once, and the program runs on headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bios.h"
#include "display.h"
#include "dos.h"
#include "machine.h"

namespace {

void set_mode(uint8_t mode) {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(0x10, &regs, &regs);
    ASSERT_EQ(bios_video_mode(), mode);
}

TEST(DisplayWithoutVideo, SaysWhyOnceAndRunsOnHeadless) {
    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    MachineOptions options;
    options.manual_clock = true;
    machine_reset(options);

    ::testing::internal::CaptureStderr();
    set_mode(0x13);
    set_mode(0x03);
    set_mode(0x13);
    for (int i = 0; i < 1000; ++i) service_point();
    std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(display_is_open());
    const std::string start = "cannot open the window: ";
    ASSERT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line, once: " << said;
    EXPECT_NE(said.find("no-such-video-driver"), std::string::npos) << "SDL's own words on the cause: " << said;
}

}  // namespace
