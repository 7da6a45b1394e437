// `zedova about` in the live window: a real click on the box closes it, and so does closing
// the window.
#include "live_driver.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace live_testing;

namespace {

namespace fs = std::filesystem;

const std::string ZEDOVA = ZEDOVA_BUILD_DIR "/zedova";
constexpr uint32_t BOX_PIXEL = 0xC0C0C0; // the box's face, over the main window's white

class LiveAbout : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
        folder = fs::path(ZEDOVA_BUILD_DIR "/tests/live/about") / (GetParam() ? "close" : "click");
        fs::create_directories(folder);
        zedova = start({ZEDOVA, "about"}, (folder / "zedova").string());
        window = findWindow("Zedova");
        ASSERT_NE(window, 0u) << readFile(zedova.err);
        ASSERT_TRUE(windowOrigin(window, &originX, &originY));
    }
    void TearDown() override {
        if (zedova.pid > 0) {
            finish(zedova, 0);
        }
    }
    // Waits for the box to be shown in the middle of the screen.
    bool boxShown() const {
        for (int i = 0; i < 400 && running(zedova); ++i) {
            win16::Surface middle = captureScreen(originX + 320, originY + 240, 1, 1);
            if (middle.width == 1 && middle.at(0, 0) == BOX_PIXEL) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    fs::path folder;
    Child zedova;
    unsigned long window = 0;
    int originX = 0, originY = 0;
};

TEST_P(LiveAbout, TheBoxCloses) {
    ASSERT_TRUE(boxShown()) << readFile(zedova.err);
    if (GetParam()) {
        ASSERT_TRUE(askToClose(window));
    } else {
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(originX + 320) + " " +
                            std::to_string(originY + 240) + " click 1"));
    }
    EXPECT_EQ(finish(zedova, 20), 0) << readFile(zedova.err);
}

INSTANTIATE_TEST_SUITE_P(ByClickAndByClosingTheWindow, LiveAbout, ::testing::Bool());

} // namespace
