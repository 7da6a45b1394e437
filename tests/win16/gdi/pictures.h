// Test helpers: tiny window canvases and pixels as text pictures.
#pragma once

#include "win16/gdi/device_target.h"
#include "win16/gdi/gdi.h"

#include <string>

namespace win16::test {

// A white surface with a window context covering all of it (origin 0, no further clip).
struct TinyCanvas {
    Surface surface;
    HDC dc{};
    TinyCanvas(int width, int height, uint32_t fill = 0x00FFFFFF);
    ~TinyCanvas();
    TinyCanvas(const TinyCanvas&) = delete;
    TinyCanvas& operator=(const TinyCanvas&) = delete;
};

// One row per line: '#' black, '.' white, 'o' any other colour.
std::string picture(const Surface& surface);
// The same picture read through GetPixel of a context; ' ' where it reports CLR_INVALID.
std::string picture(HDC context, int width, int height);

} // namespace win16::test
