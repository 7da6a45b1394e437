// The tests' own connection to the X server: what the screen shows, and a window manager's
// request to close a window.
#pragma once

#include "win16/gdi/surface.h"

#include <chrono>
#include <functional>
#include <string>

namespace live_testing {

// The pixels of the root window's rectangle at (x, y) of the given size, as 0x00RRGGBB;
// an empty surface when the display cannot be read.
win16::Surface captureScreen(int x, int y, int width, int height);

// Captures the rectangle every `pause` until `shows` holds for a capture (true); false after
// `attempts` captures, or as soon as `goingOn` (when given) turns false.
bool waitForScreen(int x, int y, int width, int height,
                   const std::function<bool(const win16::Surface&)>& shows, int attempts,
                   std::chrono::milliseconds pause, const std::function<bool()>& goingOn = {});

// The rectangle's pixels once two captures 50 ms apart agree (the program has gone idle), or
// the last capture after `attempts` tries, when something keeps drawing.
win16::Surface settledScreen(int x, int y, int width, int height, int attempts);

// Sends WM_DELETE_WINDOW to the window, as a window manager does for its close box.
bool askToClose(unsigned long window);

// A window's size in pixels.
bool windowSize(unsigned long window, int* width, int* height);
// A window's top-left corner on the root window.
bool windowOrigin(unsigned long window, int* x, int* y);

// The window a window is marked transient for (WM_TRANSIENT_FOR), or 0.
unsigned long transientFor(unsigned long window);
// The root window's size.
bool displaySize(int* width, int* height);
// Waits until a window manager runs on the display (it has set _NET_SUPPORTING_WM_CHECK).
bool waitForWindowManager(double seconds);

// A plain top-level window of the test's own, mapped (waited for) while it lives.
class OwnWindow {
  public:
    OwnWindow(int x, int y, int width, int height);
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    unsigned long id() const { return window_; }
    void destroy(); // at once, as an application closing it does

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace live_testing
