// Painting: invalid areas, WM_PAINT and WM_ERASEBKGND, and device contexts of windows.
#pragma once

#include "win16/user/types.h"

namespace win16 {

struct PAINTSTRUCT {
    HDC context{};
    bool erase = false; // the background is still to be erased by the window itself
    RECT area{};        // the invalid area being painted, client pixels
};

// Client pixels; null `rectangle` is the whole client. Also invalidates the children under
// the area (windows do not clip their children). A null window means every window.
void InvalidateRect(HWND window, const RECT* rectangle, bool erase);
void ValidateRect(HWND window, const RECT* rectangle);
// Sends WM_PAINT at once when the window has an invalid area.
void UpdateWindow(HWND window);

// Sends WM_ERASEBKGND first when an erase was asked for; clips drawing to the invalid area
// and validates it. The children under the area are invalidated again, as the window's
// drawing covers them; they paint after it.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);

// A context on the window's client area; null window: the screen.
HDC GetDC(HWND window);
int16_t ReleaseDC(HWND window, HDC context);

} // namespace win16
