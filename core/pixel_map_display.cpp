// Service 19: a pixel map's area converted to screen pixels and drawn into a device context.
#include "core/pixel_map_display.h"

#include "win16/gdi/device_target.h"
#include "win16/kernel/memory.h"

#include <algorithm>

namespace core {

namespace {

// Turns part of a pixel map into a surface of 0x00RRGGBB pixels and draws it. A request's
// descriptor is read through its far pointer, the area is cut to the map, each pixel is converted
// by plane count and colour mode, and the finished surface goes to the device context in one call.
uint32_t rgbPixel(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

// Plain CMYK of 8 bits a plane, 255 = full ink: each channel is (255 - ink) x (255 - K) / 255.
uint32_t cmykPixel(const uint8_t* p) {
    const uint32_t white = 255 - p[3];
    // Adding 127 rounds to the nearest: ink 155 with K 100 gives 100 * 155 = 15500, then 15627 /
    // 255 = 61, where plain division gives 60.
    auto channel = [white](uint8_t ink) { return (uint32_t(255 - ink) * white + 127) / 255; };
    return rgbPixel(channel(p[0]), channel(p[1]), channel(p[2]));
}

} // namespace

uint32_t screenPixel(const uint8_t* p, int planes, int32_t colourMode) {
    if (planes < 3)
        return rgbPixel(p[0], p[0], p[0]);
    if (planes >= 4 && colourMode == COLOUR_MODE_CMYK)
        return cmykPixel(p);
    return rgbPixel(p[0], p[1], p[2]);
}

win16::Surface pixelMapSurface(const PixelMapDescriptor& map, const PixelArea& area) {
    const int32_t top = std::max(area.top, 0);
    const int32_t left = std::max(area.left, 0);
    const int32_t bottom = std::min(area.bottom, map.rows);
    const int32_t right = std::min(area.right, map.columns);
    // The plane count comes from the column step: a step of 2 is read as grey from its first byte,
    // and one above 4 as four planes followed by skipped bytes.
    const int planes = map.columnStep >= 4 ? 4 : map.columnStep >= 3 ? 3 : 1;
    if (bottom <= top || right <= left)
        return {};
    win16::Surface surface(right - left, bottom - top);
    for (int32_t y = top; y < bottom; ++y) {
        const FarPtr row = win16::advanceFar(map.pixels, y * map.rowStride + left * map.columnStep);
        // The last pixel counts only its planes, not its whole step: 10 pixels of step 6 need 9 *
        // 6 + 4 = 58 bytes, so padding after the row's end need not be readable.
        const auto* bytes = reinterpret_cast<const uint8_t*>(
            win16::resolveFar(row, uint32_t((right - left - 1) * map.columnStep + planes)));
        for (int32_t x = 0; x < right - left; ++x) {
            surface.at(x, y - top) =
                screenPixel(bytes + x * map.columnStep, planes, map.colourMode);
        }
    }
    return surface;
}

void displayRequest(const DisplayRequest& request) {
    const auto map = win16::readFar<PixelMapDescriptor>(request.pixelMap);
    const win16::Surface surface = pixelMapSurface(map, request.area);
    // An area wholly outside the map gives an empty surface, and nothing is drawn.
    if (surface.width == 0)
        return;
    win16::drawSurface(win16::HDC{request.deviceContext}, request.destX, request.destY, surface);
}

} // namespace core
