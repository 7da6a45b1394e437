// The live window's whole-factor scale: the factor chosen and kept, pointer positions mapped
// back to screen pixels, and the nearest-neighbour enlargement.
#include "win16/display/live_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace win16 {
namespace {

// Checks the arithmetic that ties the emulated screen to its enlarged window on the display.
// fittingScale, nearestScale and largestScale each derive a whole factor from two sizes, and the
// direction with less room decides. toScreenCoordinate and enlarge then use such a factor in
// opposite directions, from window pixel to screen pixel and back. The functions are called with
// plain numbers and buffers, so no window is needed.
TEST(LiveScale, TwiceOnADisplayTwiceTheScreensSizeBothWays) {
    struct Case {
        int screenWidth, screenHeight, displayWidth, displayHeight, scale;
    };
    // The factor is 2 as soon as both directions hold twice the screen, and stops there: 3840 x
    // 2160 has room for 4 but still gives 2. One pixel short either way, 1279 or 959, gives 1.
    const Case cases[] = {
        {640, 480, 1280, 960, 2},   {640, 480, 3840, 2160, 2}, {640, 480, 1279, 960, 1},
        {640, 480, 1920, 959, 1},   {640, 480, 1024, 768, 1},  {1024, 768, 1920, 1080, 1},
        {1024, 768, 2048, 1536, 2}, {800, 600, 2560, 1440, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fittingScale(c.screenWidth, c.screenHeight, c.displayWidth, c.displayHeight),
                  c.scale)
            << c.screenWidth << "x" << c.screenHeight << " on " << c.displayWidth << "x"
            << c.displayHeight;
    }
}

TEST(LiveScale, AResizedWindowTakesTheLargestWholeFactorWithinTheSizeAskedAndTheDisplay) {
    struct Case {
        int askedWidth, askedHeight; // the size the window was dragged to
        int displayWidth, displayHeight;
        int scale;
    };
    // A 640 x 480 screen shown whole.
    const Case cases[] = {
        {640, 480, 3840, 2160, 1},   {1279, 959, 3840, 2160, 1},  // just short of twice
        {1280, 960, 3840, 2160, 2},  {1900, 1439, 3840, 2160, 2}, // past 2.5 but not 3
        {1920, 1440, 3840, 2160, 3}, {1920, 1000, 3840, 2160, 2}, // the tighter side rules
        {1000, 2000, 3840, 2160, 1}, {100, 100, 3840, 2160, 1},   // never below 1
        {0, 0, 3840, 2160, 1},       {2560, 1920, 3840, 2160, 4},
        {3840, 2160, 3840, 2160, 4}, // maximised: 4 x 480 = 1920 fits 2160
        {2560, 1920, 1600, 1000, 2}, // asked beyond the display: held to what fits it
        {1280, 960, 1280, 959, 1},   {2560, 1920, 0, 0, 4}, // no display known: the asked size
    };
    for (const Case& c : cases) {
        const int scale =
            resizedScale(c.askedWidth, c.askedHeight, 640, 480, c.displayWidth, c.displayHeight);
        EXPECT_EQ(scale, c.scale) << c.askedWidth << "x" << c.askedHeight << " on "
                                  << c.displayWidth << "x" << c.displayHeight;
        if (scale > 1) { // the window it gives is inside the asked size and the display
            EXPECT_LE(640 * scale, c.askedWidth);
            EXPECT_LE(480 * scale, c.askedHeight);
            if (c.displayWidth > 0) {
                EXPECT_LE(640 * scale, c.displayWidth);
                EXPECT_LE(480 * scale, c.displayHeight);
            }
        }
    }
    // A dialog shown alone scales by its own size, not the screen's.
    EXPECT_EQ(resizedScale(900, 700, 300, 200, 1920, 1080), 3);
    EXPECT_EQ(resizedScale(900, 700, 300, 200, 800, 600), 2);
}

TEST(LiveScale, TheLargestFactorThatFitsTheDisplay) {
    EXPECT_EQ(largestScale(640, 480, 3840, 2160), 4);
    // Here the ratio is cut, not rounded: 959 / 480 is just under 2 and counts as 1.
    EXPECT_EQ(largestScale(640, 480, 1280, 959), 1);
    EXPECT_EQ(largestScale(640, 480, 1400, 1000), 2);
    EXPECT_EQ(largestScale(1024, 768, 800, 600), 1); // never below 1
    // A screen without extent must give 1 as well, not a division by zero.
    EXPECT_EQ(largestScale(0, 0, 800, 600), 1);
}

TEST(LiveScale, WindowPixelsMapBackToTheScreenPixelTheyShow) {
    struct Case {
        int window, scale, screen;
    };
    // The division rounds down, not towards zero as C++ does. Window pixel -1 at factor 2 must
    // give -1; a plain division would give 0, a real pixel of the screen.
    const Case cases[] = {
        {0, 1, 0},      {5, 1, 5},   {-3, 1, -3}, {0, 2, 0},   {1, 2, 0}, {2, 2, 1},
        {1279, 2, 639}, {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {8, 3, 2}, {-1, 3, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toScreenCoordinate(c.window, c.scale), c.screen)
            << c.window << " at factor " << c.scale;
    }
}

TEST(LiveScale, EnlargingRepeatsEachPixelInASquareAndClipsToTheTarget) {
    Surface frame(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            frame.at(x, y) = uint32_t(0x10 * y + x + 1);
        }
    }
    // The rows are 8 apart but the target is 7 wide, so the last column lies outside it; 0xEEEEEE
    // shows whatever was left untouched.
    constexpr int PITCH = 8;
    std::vector<uint32_t> target(PITCH * 5, 0xEEEEEE);
    enlarge(frame, 2, target.data(), PITCH, 7, 5); // wider and taller than the frame's 6 x 4
    const std::vector<uint32_t> expected = {
        0x01,     0x01,     0x02,     0x02,     0x03,     0x03,     0xEEEEEE, 0xEEEEEE, //
        0x01,     0x01,     0x02,     0x02,     0x03,     0x03,     0xEEEEEE, 0xEEEEEE, //
        0x11,     0x11,     0x12,     0x12,     0x13,     0x13,     0xEEEEEE, 0xEEEEEE, //
        0x11,     0x11,     0x12,     0x12,     0x13,     0x13,     0xEEEEEE, 0xEEEEEE, //
        0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE,
    };
    EXPECT_EQ(target, expected);

    std::vector<uint32_t> small(3 * 3, 0);
    enlarge(frame, 3, small.data(), 3, 3, 3); // only the top-left pixel's square fits
    EXPECT_EQ(small, std::vector<uint32_t>(9, 0x01));
}

} // namespace
} // namespace win16
