// Screenshots of the X display and close requests, through Xlib.
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace live_testing {

namespace {

// A request about a window that has gone (a closed program's) fails; the caller sees it.
int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// One connection for the whole test program. A connection for each look at the screen (one
// every few milliseconds while a test waits) can fill the server's queue of connections to be
// accepted on a loaded machine, and the next one is then refused.
Display* openDisplay() {
    static Display* const display = [] {
        XSetErrorHandler(ignoreError);
        return XOpenDisplay(nullptr);
    }();
    return display;
}

// The value of a pixel under one channel mask, scaled to 8 bits.
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit for the loop below to stop at.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    // The channel's largest value is the divisor, so full intensity becomes 255: mask 0xF800 gives
    // shift 11 and top 31, and a field of 16 becomes 16 * 255 / 31 = 131.
    unsigned long top = mask >> shift;
    return uint32_t(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

win16::Surface captureScreen(int x, int y, int width, int height) {
    Display* display = openDisplay();
    if (!display) {
        return {};
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    win16::Surface surface(width, height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            surface.at(column, row) = channel(pixel, image->red_mask) << 16 |
                                      channel(pixel, image->green_mask) << 8 |
                                      channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return surface;
}

bool askToClose(unsigned long window) {
    Display* display = openDisplay();
    if (!display) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent;
}

bool windowOrigin(unsigned long window, int* x, int* y) {
    Display* display = openDisplay();
    if (!display) {
        return false;
    }
    Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) !=
           0;
}

bool waitForScreen(int x, int y, int width, int height,
                   const std::function<bool(const win16::Surface&)>& shows, int attempts,
                   std::chrono::milliseconds pause, const std::function<bool()>& goingOn) {
    // goingOn is asked before a capture, so a program that has ended costs no further one; with
    // attempts at 0 nothing is captured.
    for (int i = 0; i < attempts && (!goingOn || goingOn()); ++i) {
        if (shows(captureScreen(x, y, width, height))) {
            return true;
        }
        std::this_thread::sleep_for(pause);
    }
    return false;
}

bool windowSize(unsigned long window, int* width, int* height) {
    Display* display = openDisplay();
    XWindowAttributes attributes;
    if (!display || XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

win16::Surface settledScreen(int x, int y, int width, int height, int attempts) {
    win16::Surface last = captureScreen(x, y, width, height);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waitForScreen(
        x, y, width, height,
        [&last](const win16::Surface& now) {
            const bool same = now.pixels == last.pixels;
            // Replaced even on a mismatch, so the next comparison is with the previous capture,
            // not the first.
            last = now;
            return same;
        },
        attempts, std::chrono::milliseconds(50));
    return last;
}

unsigned long transientFor(unsigned long window) {
    Display* display = openDisplay();
    Window parent = 0;
    if (!display || XGetTransientForHint(display, window, &parent) == 0) {
        return 0;
    }
    return parent;
}

bool displaySize(int* width, int* height) {
    Display* display = openDisplay();
    if (!display) {
        return false;
    }
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

bool waitForWindowManager(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Display* display = openDisplay();
    if (!display) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    while (std::chrono::steady_clock::now() < deadline) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            count == 1;
        if (data != nullptr) {
            XFree(data);
        }
        if (found) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

OwnWindow::OwnWindow(int x, int y, int width, int height) {
    Display* display = openDisplay();
    if (display == nullptr) {
        return;
    }
    display_ = display;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                                  unsigned(height), 0, 0, 0x808080);
    // Where it was asked to be, whatever the window manager's own placement.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window_, &hints);
    XStoreName(display, window_, "Zedova test owner");
    XMapWindow(display, window_);
    XFlush(display);
    // A window manager that is still starting up may let the request go by, and the window then
    // stays unmapped: it is asked again every half second until the window is shown. Bounded
    // (30 s) so that a broken display fails the test rather than hanging it.
    for (int look = 1; look <= 3000; ++look) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window_, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            return;
        }
        if (look % 50 == 0) {
            XMapWindow(display, window_);
            XFlush(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

OwnWindow::~OwnWindow() {
    destroy();
}

void OwnWindow::destroy() {
    if (display_ != nullptr && window_ != 0) {
        XDestroyWindow(static_cast<Display*>(display_), window_);
        XSync(static_cast<Display*>(display_), False);
    }
    window_ = 0;
}

} // namespace live_testing
