// Window routines the dialogs share: centring, mapping rectangles, control places, the queue.
#include "dialog/window_routines.h"

#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <algorithm>

namespace zedova {

// Places windows and rectangles by working in screen coordinates and converting to a window's
// client coordinates last. getControlRect is mapRectBetweenWindows with the screen as its source,
// while centreWindow converts its single point itself. The routines keep no state between calls,
// and pumpMessages is independent of the rest.
void centreWindow(win16::HWND window, uint16_t flags) {
    win16::HWND reference = win16::GetParent(window);
    if (reference == win16::HWND{}) {
        reference = win16::GetDesktopWindow();
    }
    win16::RECT outer;
    win16::RECT own;
    win16::GetWindowRect(reference, &outer);
    win16::GetWindowRect(window, &own);

    // An axis whose flag is not set keeps the window's present screen position.
    int x = own.left;
    if (flags & CENTRE_HORIZONTAL) {
        int width = own.right - own.left;
        // A window wider than the reference has no spare width and starts at its left edge.
        // Otherwise half the spare is added: a reference from 100 to 500 and a width of 200 give
        // 100 + 200 / 2 = 200.
        x = outer.left + std::max(0, outer.right - outer.left - width) / 2;
        int screen = win16::GetSystemMetrics(win16::SM_CXSCREEN);
        if (x + width > screen) {
            x = std::max(0, screen - width);
        }
    }
    int y = own.top;
    if (flags & CENTRE_VERTICAL) {
        int height = own.bottom - own.top;
        // With 300 pixels of spare height the window starts 100 below the reference's top instead
        // of 150.
        int divisor = (flags & CENTRE_UPPER_THIRD) ? 3 : 2;
        y = outer.top + std::max(0, outer.bottom - outer.top - height) / divisor;
        int screen = win16::GetSystemMetrics(win16::SM_CYSCREEN);
        if (y + height > screen) {
            y = std::max(0, screen - height);
        }
    }

    win16::POINT place{int16_t(x), int16_t(y)};
    // SetWindowPos reads a child's position in its parent's client coordinates but a top-level
    // window's in screen coordinates, so only a child is converted.
    if (uint32_t(win16::GetWindowLong(window, win16::GWL_STYLE)) & win16::WS_CHILD) {
        win16::ScreenToClient(reference, &place);
    }
    // The flags make the call ignore the zero size and the null insert-after handle, so only the
    // position changes.
    win16::SetWindowPos(window, win16::HWND{}, place.x, place.y, 0, 0,
                        win16::SWP_NOSIZE | win16::SWP_NOZORDER);
}

void mapRectBetweenWindows(win16::RECT* rectangle, win16::HWND fromWindow, win16::HWND toWindow) {
    win16::POINT corners[2] = {{rectangle->left, rectangle->top},
                               {rectangle->right, rectangle->bottom}};
    // Each corner goes up to the screen first and then down to the target, an order the two
    // conversions depend on.
    for (win16::POINT& corner : corners) {
        if (win16::IsWindow(fromWindow)) {
            win16::ClientToScreen(fromWindow, &corner);
        }
        if (win16::IsWindow(toWindow)) {
            win16::ScreenToClient(toWindow, &corner);
        }
    }
    *rectangle = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void getControlRect(win16::HWND dialog, int16_t id, win16::RECT* rectangle) {
    *rectangle = {}; // stays empty for a missing control
    win16::GetWindowRect(win16::GetDlgItem(dialog, id), rectangle);
    mapRectBetweenWindows(rectangle, win16::HWND{}, dialog);
}

void pumpMessages() {
    win16::MSG message;
    while (
        win16::PeekMessage(&message, win16::HWND{}, 0, 0, win16::PM_REMOVE | win16::PM_NOYIELD)) {
        // Translating a key press posts a character message, which a later pass of this same loop
        // can pick up.
        win16::TranslateMessage(&message);
        win16::DispatchMessage(&message);
    }
}

} // namespace zedova
