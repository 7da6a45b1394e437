// Test helpers: tiny canvases and text pictures of pixels.
#include "pictures.h"

namespace win16::test {

// Turns pixels into text that tests can compare: a TinyCanvas opens a window context over its own
// surface and closes it when destroyed, and picture writes one character per pixel with a newline
// after each row.
TinyCanvas::TinyCanvas(int width, int height, uint32_t fill) : surface(width, height, fill) {
    dc = openWindowDC(HWND{0x42}, DeviceTarget{&surface, 0, 0, {0, 0, width, height}});
}

TinyCanvas::~TinyCanvas() {
    closeWindowDC(dc);
}

namespace {

char symbol(uint32_t pixel) {
    return pixel == 0x000000 ? '#' : pixel == 0xFFFFFF ? '.' : 'o';
}

} // namespace

std::string picture(const Surface& surface) {
    std::string text;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            text += symbol(surface.at(x, y));
        }
        text += '\n';
    }
    return text;
}

std::string picture(HDC context, int width, int height) {
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = GetPixel(context, x, y);
            // CLR_INVALID is no colour, so it is sorted out before the conversion to a pixel.
            text += colour == CLR_INVALID ? ' ' : symbol(pixelFromColour(colour));
        }
        text += '\n';
    }
    return text;
}

} // namespace win16::test
