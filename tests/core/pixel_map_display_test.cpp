// Service 19 on the host's side: a pixel map's planes as screen colours, the area cut to the
// map, and the request drawn at its place in a device context.
#include "core/pixel_map_display.h"

#include "win16/gdi/device_target.h"
#include "win16/kernel/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

TEST(PixelMapDisplay, PlanesBecomeScreenColours) {
    const uint8_t grey[] = {0x40};
    const uint8_t rgb[] = {0x10, 0x20, 0x30};
    const uint8_t cmyk[] = {255, 0, 0, 0};  // full cyan: no red
    const uint8_t halfK[] = {0, 0, 0, 128}; // half black on white
    EXPECT_EQ(screenPixel(grey, 1, COLOUR_MODE_GREY), 0x404040u);
    EXPECT_EQ(screenPixel(rgb, 3, COLOUR_MODE_RGB), 0x102030u);
    EXPECT_EQ(screenPixel(cmyk, 4, COLOUR_MODE_CMYK), 0x00FFFFu);
    EXPECT_EQ(screenPixel(halfK, 4, COLOUR_MODE_CMYK), 0x7F7F7Fu);
    EXPECT_EQ(screenPixel(cmyk, 4, COLOUR_MODE_RGB), 0xFF0000u); // RGB, the fourth ignored
}

TEST(PixelMapDisplay, TheRequestDrawsItsAreaAtItsPlace) {
    // A 3 x 2 RGB map; the area asks for more than there is and is cut to the map.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const FarPtr far = win16::mapHost(pixels.data(), uint32_t(pixels.size()));
    PixelMapDescriptor map{0, 0, 0, 3, 2, COLOUR_MODE_RGB, 9, 3, 1, far};
    const win16::Surface cut = pixelMapSurface(map, {0, 1, 5, 9});
    ASSERT_EQ(cut.width, 2);
    ASSERT_EQ(cut.height, 2);
    EXPECT_EQ(cut.at(0, 0), 0x040506u);
    EXPECT_EQ(cut.at(1, 1), 0x101112u);

    win16::Surface screen(8, 6, 0xFFFFFF);
    const win16::HDC context =
        win16::openWindowDC(win16::HWND{0x42}, {&screen, 0, 0, {0, 0, 8, 6}});
    PixelMapDescriptor mapCell = map;
    const FarPtr mapFar = win16::mapHost(&mapCell, sizeof mapCell);
    displayRequest({{1, 0, 2, 3}, 4, 2, mapFar, win16::handleValue(context), 0});
    win16::closeWindowDC(context);
    EXPECT_EQ(screen.at(2, 4), 0x0A0B0Cu); // row 1 of the map at (2, 4)
    EXPECT_EQ(screen.at(4, 4), 0x101112u);
    EXPECT_EQ(screen.at(2, 3), 0xFFFFFFu); // row 0 was not asked for
    win16::unmapHost(mapFar);
    win16::unmapHost(far);
}

} // namespace
} // namespace core
