// The seam between the window manager and GDI: where a window's device context draws.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

namespace win16 {

// A device context for a window draws into its top-level window's surface. Logical (0, 0)
// is `origin` on that surface (the window's client origin), and nothing lands outside `clip`
// (surface pixels: the client area, cut further by a paint's update region rectangle). The
// clip is cut to the surface's bounds; an empty clip draws nothing.
struct DeviceTarget {
    Surface* surface = nullptr;
    int originX = 0;
    int originY = 0;
    PixelRect clip;
};

// Called by the window manager for GetDC/BeginPaint and ReleaseDC/EndPaint. The surface must
// outlive the context. Returns the null handle when the table is full or the surface is null.
// A fresh context has the stock white brush, the black pen, black text on an opaque white
// background and its current position at (0, 0).
HDC openWindowDC(HWND window, const DeviceTarget& target);
void closeWindowDC(HDC context); // also for the screen's context; ignores memory contexts

// GetDC of no window: a context on the whole desktop surface (below every window on the
// screen), for the window manager to hand out; closeWindowDC releases it. Memory contexts
// made "compatible with the screen" (CreateCompatibleDC of null) need no such context.
HDC openScreenDC();

// The virtual screen's size [pixels] until the window system chooses another.
constexpr int DEFAULT_SCREEN_WIDTH = 640;
constexpr int DEFAULT_SCREEN_HEIGHT = 480;

// The desktop: a surface of the screen's size (the default size at first), filled with
// DESKTOP_PIXEL. The display composes the screen on top of it; resizing refills it.
constexpr uint32_t DESKTOP_PIXEL = 0x00808080;
Surface& desktopSurface();
void resizeDesktop(int width, int height);

// Drawing to a window DC notifies the display so a live view can refresh; set by display/.
// The screen's context reports the null window.
using DrawListener = void (*)(HWND window);
void setDrawListener(DrawListener listener);

// Native pixels into a context (the host's pixel-map drawing): `source` at logical (x, y),
// clipped like any drawing. False for a bad context.
bool drawSurface(HDC context, int x, int y, const Surface& source);

// Live contexts and objects (stock objects not counted), for tests that look for leaks.
struct GdiCounts {
    int contexts = 0;
    int objects = 0;
};
GdiCounts gdiCounts();

} // namespace win16
