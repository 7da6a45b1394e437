// The screen: composition of the desktop and windows, PNG files and screenshots.
#include "tests/support/golden.h"
#include "win16/display/png_writer.h"
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"
#include "win16/gdi/gdi.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace win16 {
namespace {

// Checks how window surfaces are composed over the desktop, written as PNG files and captured as
// screenshots. Surfaces with known pixels go through composeScreen, writePng or the screenshot
// calls, and files are read back with readPng to compare pixels. The desktop and the layer source
// are shared by the whole program, so the tests that change the desktop's size or the source put
// them back at their end. Tests that write into this folder create it first.
const std::filesystem::path folder = ZEDOVA_BUILD_DIR "/tests/display_output";

using zedova::testing::readPng;

TEST(ComposeScreen, WindowsOverTheDesktopInOrder) {
    Surface low(4, 3, 0x111111);
    Surface high(3, 3, 0x222222);
    // Layers are given from the bottom up, and one without a surface is passed over. The last one
    // starts at (-2, 478), so of its three columns just the third shows, at x 0, and of its rows
    // the first two.
    const Surface screen = composeScreen({{HWND{1}, &low, 10, 10},
                                          {HWND{2}, nullptr, 0, 0},
                                          {HWND{3}, &high, 12, 11},
                                          {HWND{4}, &high, -2, 478}});
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 480);
    EXPECT_EQ(screen.at(9, 10), DESKTOP_PIXEL);
    EXPECT_EQ(screen.at(10, 10), 0x111111u);
    EXPECT_EQ(screen.at(12, 10), 0x111111u);
    EXPECT_EQ(screen.at(12, 11), 0x222222u); // the upper window covers the lower
    EXPECT_EQ(screen.at(14, 13), 0x222222u);
    EXPECT_EQ(screen.at(15, 13), DESKTOP_PIXEL);
    EXPECT_EQ(screen.at(0, 479), 0x222222u); // partly off the screen
    EXPECT_EQ(screen.at(1, 479), DESKTOP_PIXEL);
}

TEST(ComposeScreen, WhatTheScreenContextDrewLiesUnderTheWindows) {
    const HDC screen = openScreenDC();
    // The fill goes to the desktop itself. It blackens columns 0 to 3, the right edge being
    // exclusive, and the window then hides columns 1 and 2.
    const RECT rect = {0, 0, 4, 1};
    FillRect(screen, &rect, GetStockObject(BLACK_BRUSH));
    closeWindowDC(screen);
    Surface window(2, 1, 0xFFFFFF);
    const Surface composed = composeScreen({{HWND{1}, &window, 1, 0}});
    EXPECT_EQ(composed.at(0, 0), 0u);
    EXPECT_EQ(composed.at(1, 0), 0xFFFFFFu);
    EXPECT_EQ(composed.at(3, 0), 0u);
    // Resizing also wipes what was drawn: pixel (0, 0) was black and is desktop colour again.
    // Going back to 640 x 480 restores the size other tests expect.
    resizeDesktop(320, 200);
    EXPECT_EQ(composeScreen({}).width, 320);
    EXPECT_EQ(composeScreen({}).at(0, 0), DESKTOP_PIXEL);
    resizeDesktop(640, 480);
}

TEST(WritePng, WritesTheAreaAndReadsBack) {
    std::filesystem::create_directories(folder);
    Surface surface(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Column, row and a constant each feed a different channel, so swapped channels or
            // swapped axes would show: (3, 2) is 0xC00607.
            surface.at(x, y) = uint32_t(x * 0x400000 + y * 0x000300 + 7);
        }
    }
    const auto whole = folder / "whole.png";
    ASSERT_EQ(writePng(whole.string(), surface), "");
    EXPECT_EQ(readPng(whole).pixels, surface.pixels);

    const auto part = folder / "part.png";
    // The area is left, top, right, bottom with the far edges exclusive. The right edge 9 is cut
    // to the surface's 4, which leaves columns 1 to 3 and rows 1 to 2.
    ASSERT_EQ(writePng(part.string(), surface, {1, 1, 9, 3}), ""); // cut to the surface
    const Surface read = readPng(part);
    ASSERT_EQ(read.width, 3);
    ASSERT_EQ(read.height, 2);
    EXPECT_EQ(read.at(0, 0), surface.at(1, 1));
    EXPECT_EQ(read.at(2, 1), surface.at(3, 2));
}

TEST(WritePng, FailuresSayWhyAndLeaveNoFile) {
    std::filesystem::create_directories(folder);
    Surface surface(2, 2);
    const auto empty = folder / "empty.png";
    // Left equals right, so the area has no columns; that is an error, not an empty picture.
    EXPECT_NE(writePng(empty.string(), surface, {1, 1, 1, 2}), "");
    EXPECT_FALSE(std::filesystem::exists(empty));
    const auto nowhere = folder / "missing-folder" / "x.png";
    const std::string error = writePng(nowhere.string(), surface);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // No half-written file under the target's name plus .part may stay behind either.
    EXPECT_FALSE(std::filesystem::exists(nowhere.string() + ".part"));
}

// At namespace scope because the layers handed out below hold a pointer to it, not a copy.
Surface shownWindow(3, 2, 0x00FF00);
std::vector<ScreenLayer> oneWindow() {
    return {{HWND{8}, &shownWindow, 100, 50}};
}

TEST(Screenshot, OfTheScreenAndOfOneWindow) {
    std::filesystem::create_directories(folder);
    setLayerSource(oneWindow);
    const auto screenFile = folder / "screen.png";
    ASSERT_EQ(screenshotScreen(screenFile.string()), "");
    const Surface screen = readPng(screenFile);
    ASSERT_EQ(screen.width, 640);
    EXPECT_EQ(screen.at(100, 50), 0x00FF00u);
    EXPECT_EQ(screen.at(99, 50), DESKTOP_PIXEL);

    const auto windowFile = folder / "window.png";
    // A window's picture is its own surface at its own size, without the desktop or its place on
    // the screen.
    ASSERT_EQ(screenshotWindow(windowFile.string(), HWND{8}), "");
    EXPECT_EQ(readPng(windowFile).pixels, shownWindow.pixels);
    // No layer carries this handle, so there is nothing to capture and an error text must come
    // back.
    EXPECT_NE(screenshotWindow((folder / "none.png").string(), HWND{9}), "");
    // Removes the source, so that later tests do not find this window on the screen.
    setLayerSource(nullptr);
}

} // namespace
} // namespace win16
