// The seam between the window manager and GDI: where a window's device context draws.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

namespace win16 {

// A device context for a window draws into its top-level window's surface. Logical (0, 0)
// is `origin` on that surface (the window's client origin), and nothing lands outside `clip`
// (surface pixels: the client area, cut further by a paint's update region rectangle).
struct DeviceTarget {
    Surface* surface = nullptr;
    int originX = 0;
    int originY = 0;
    PixelRect clip;
};

// Called by the window manager for GetDC/BeginPaint and ReleaseDC/EndPaint. The surface must
// outlive the context. Returns the null handle when the table is full.
HDC openWindowDC(HWND window, const DeviceTarget& target);
void closeWindowDC(HDC context);

// Drawing to a window DC notifies the display so a live view can refresh; set by display/.
using DrawListener = void (*)(HWND window);
void setDrawListener(DrawListener listener);

} // namespace win16
