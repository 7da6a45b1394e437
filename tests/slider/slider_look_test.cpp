// The default look: the track and triangle in pixels, and a golden picture of three sliders.
#include "slider_fixture.h"

#include "tests/support/golden.h"
#include "win16/display/screen.h"
#include "win16/gdi/types.h"
#include "win16/user/messages.h"

#include <cstdio>

namespace zedova::testing {
namespace {

constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;

TEST_F(SliderTest, TheDefaultLookIsALineAndATriangle) {
    sliderSetValue(slider, 10, 0); // pixel 57
    win16::SendMessage(other, SLM_SETPAINTER, 0, 0);
    win16::HWND vertical = makeSlider(302, 150, 10, 20, 80, SLS_VERTICAL);
    sliderSetValue(vertical, 5, 0); // of 0..20 over 80 - 14 pixels: pixel 7 + 17
    play("");                       // the first paints

    std::string path = ZEDOVA_BUILD_DIR "/tests/slider_look.png";
    std::remove(path.c_str());
    ASSERT_EQ(win16::screenshotWindow(path, parent), "");
    const win16::Surface shot = readPng(path);
    ASSERT_EQ(shot.width, 200);
    ASSERT_EQ(shot.height, 100);
    // A pixel of a slider's client area (the sliders lie at 10,10; 10,60; 150,10).
    auto pixel = [&](int left, int top, int x, int y) { return shot.at(left + x, top + y); };

    // The track: the top row from L/2 up to but not including N - L/2.
    EXPECT_EQ(pixel(10, 10, 6, 0), WHITE);
    EXPECT_EQ(pixel(10, 10, 7, 0), BLACK);
    EXPECT_EQ(pixel(10, 10, 106, 0), BLACK);
    EXPECT_EQ(pixel(10, 10, 107, 0), WHITE);
    // The thumb: apex on row 1 at the thumb's pixel, a base 15 pixels wide on row 8, hollow.
    EXPECT_EQ(pixel(10, 10, 57, 1), BLACK);
    EXPECT_EQ(pixel(10, 10, 57, 5), WHITE);
    EXPECT_EQ(pixel(10, 10, 49, 8), WHITE);
    EXPECT_EQ(pixel(10, 10, 50, 8), BLACK);
    EXPECT_EQ(pixel(10, 10, 64, 8), BLACK);
    EXPECT_EQ(pixel(10, 10, 65, 8), WHITE);
    EXPECT_EQ(pixel(10, 10, 57, 9), WHITE);
    // Without a thumb painter: the track and nothing below it.
    EXPECT_EQ(pixel(10, 60, 7, 0), BLACK);
    for (int x = 0; x < 114; ++x) {
        ASSERT_EQ(pixel(10, 60, x, 8), WHITE) << "x " << x;
    }
    // Vertical: the track down the left column, the apex pointing left at it.
    EXPECT_EQ(pixel(150, 10, 0, 7), BLACK);
    EXPECT_EQ(pixel(150, 10, 0, 72), BLACK);
    EXPECT_EQ(pixel(150, 10, 0, 73), WHITE);
    EXPECT_EQ(pixel(150, 10, 1, 24), BLACK);
    EXPECT_EQ(pixel(150, 10, 8, 17), BLACK);
    EXPECT_EQ(pixel(150, 10, 8, 31), BLACK);

    expectGolden({ZEDOVA_SOURCE_DIR "/tests/slider/golden/digests.txt", "slider-", 4},
                 "slider_look", shot);
}

} // namespace
} // namespace zedova::testing
