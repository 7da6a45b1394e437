// The window system's plain records and procedure types: rectangles, points, messages, classes.
#pragma once

#include "win16/gdi/types.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace win16 {

// Window procedures are native functions with the 16-bit platform's argument widths.
using WNDPROC = int32_t (*)(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
using DLGPROC = int16_t (*)(HWND dialog, uint16_t message, uint16_t wParam, int32_t lParam);

struct MSG {
    HWND window{};
    uint16_t message = 0;
    uint16_t wParam = 0;
    int32_t lParam = 0;
    uint32_t time = 0; // tick count when the message was queued [ms]
    POINT point{};     // cursor position then, screen pixels
};

struct WNDCLASS {
    uint16_t style = 0;
    WNDPROC windowProc = nullptr;
    int16_t classExtra = 0;  // extra bytes are not kept: always 0 here
    int16_t windowExtra = 0; // likewise
    HINSTANCE instance{};
    uint16_t icon = 0;
    HCURSOR cursor{};
    HBRUSH background{}; // a brush, or a system colour index + 1
    const char* menuName = nullptr;
    const char* className = nullptr;
};

constexpr uint16_t LOWORD(int32_t value) {
    return uint16_t(uint32_t(value));
}
constexpr uint16_t HIWORD(int32_t value) {
    return uint16_t(uint32_t(value) >> 16);
}
constexpr int32_t MAKELONG(uint16_t low, uint16_t high) {
    return int32_t(uint32_t(high) << 16 | low);
}

} // namespace win16
