// Pixel surfaces: what a bitmap holds, what a top-level window draws into, what the screen is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win16 {

// 32-bit pixels 0x00RRGGBB, row-major, top row first.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Surface() = default;
    Surface(int w, int h, uint32_t fill = 0x00FFFFFF)
        : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A rectangle in pixels: left and top inside, right and bottom one past.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

} // namespace win16
