// The small records of the drawing interface: rectangles, points, sizes and colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win16 {

// A rectangle in 16-bit logical units: left and top inside, right and bottom one past.
struct RECT {
    int16_t left;   // offset 0
    int16_t top;    // offset 2
    int16_t right;  // offset 4
    int16_t bottom; // offset 6
};
static_assert(sizeof(RECT) == 8);
static_assert(offsetof(RECT, left) == 0 && offsetof(RECT, top) == 2);
static_assert(offsetof(RECT, right) == 4 && offsetof(RECT, bottom) == 6);

struct POINT {
    int16_t x; // offset 0
    int16_t y; // offset 2
};
static_assert(sizeof(POINT) == 4 && offsetof(POINT, x) == 0 && offsetof(POINT, y) == 2);

// A colour as the calls take it: 0x00BBGGRR (red in the low byte), unlike a Surface pixel.
using COLORREF = uint32_t;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF; // GetPixel/SetPixel outside the visible area

constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return COLORREF(red) | COLORREF(green) << 8 | COLORREF(blue) << 16;
}
constexpr uint8_t GetRValue(COLORREF colour) {
    return uint8_t(colour);
}
constexpr uint8_t GetGValue(COLORREF colour) {
    return uint8_t(colour >> 8);
}
constexpr uint8_t GetBValue(COLORREF colour) {
    return uint8_t(colour >> 16);
}

// The colours of the stock objects and of the grey-and-black look, as COLORREFs.
constexpr COLORREF COLOUR_WHITE = RGB(255, 255, 255);
constexpr COLORREF COLOUR_LIGHT_GREY = RGB(192, 192, 192);
constexpr COLORREF COLOUR_GREY = RGB(128, 128, 128);
constexpr COLORREF COLOUR_DARK_GREY = RGB(64, 64, 64);
constexpr COLORREF COLOUR_BLACK = RGB(0, 0, 0);

// Surface pixels are 0x00RRGGBB: these swap red and blue and drop the top byte.
constexpr uint32_t pixelFromColour(COLORREF colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
constexpr COLORREF colourFromPixel(uint32_t pixel) {
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
}

} // namespace win16
