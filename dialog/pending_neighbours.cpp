// FIXME: temporary stand-ins (see pending_neighbours.h): no centring, a control rectangle from
// the window rectangle, the message pump, and a bare slider that tracks the mouse and sends
// SLN_TRACK and SLN_RELEASE but draws no thumb, holds no SLN_HOLD and ignores SLF_SNAP.
#include "dialog/pending_neighbours.h"

#include "win16/user/constants.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <algorithm>
#include <map>

namespace zedova {

// Follows the mouse over a slider window within a single button-down message and reports values to
// the parent through WM_COMMAND. Windows of the registered class send their messages to
// sliderProcedure, which gets each value from valueAt. That function reads the range that
// sliderSetRange stored under the window's handle, so a range has to be set before a drag that
// should use it. The rectangle and message helpers share no state with the slider.
void centreWindow(win16::HWND, uint16_t) {}

void getControlRect(win16::HWND dialog, int16_t id, win16::RECT* rect) {
    win16::GetWindowRect(win16::GetDlgItem(dialog, id), rect);
    win16::POINT a{rect->left, rect->top};
    win16::POINT b{rect->right, rect->bottom};
    win16::ScreenToClient(dialog, &a);
    win16::ScreenToClient(dialog, &b);
    *rect = {a.x, a.y, b.x, b.y};
}

void pumpMessages() {
    win16::MSG m;
    while (win16::PeekMessage(&m, {}, 0, 0, win16::PM_REMOVE | win16::PM_NOYIELD)) {
        win16::TranslateMessage(&m);
        win16::DispatchMessage(&m);
    }
}

namespace {

// The defaults matter: looking up a window with no stored range inserts this one, so its slider
// runs from 0 to 20.
struct Range {
    int16_t minimum = 0;
    int16_t maximum = 20;
};
std::map<uint16_t, Range> ranges;

constexpr int THUMB = 14;

int16_t valueAt(win16::HWND window, int x) {
    const Range& r = ranges[win16::handleValue(window)];
    win16::RECT client;
    win16::GetClientRect(window, &client);
    const int travel = client.right - THUMB;
    // Taking off half the thumb puts the thumb's centre under the pointer, and the clamp holds
    // positions outside the window at the ends. The client must be wider than THUMB, because
    // travel is also the divisor below.
    const int offset = std::clamp(x - THUMB / 2, 0, travel);
    // Adding travel / 2 rounds to the nearest value. With a client 114 wide, travel is 100; x = 50
    // gives offset 43, and the range 0 to 20 gives (860 + 50) / 100 = 9.
    return int16_t(r.minimum + ((r.maximum - r.minimum) * offset + travel / 2) / travel);
}

int32_t sliderProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == win16::WM_LBUTTONDOWN) {
        const uint16_t id = uint16_t(win16::GetDlgCtrlID(window));
        const win16::HWND parent = win16::GetParent(window);
        win16::SetCapture(window);
        // No client x is expected to equal this start value, so the first pass sends SLN_TRACK
        // even for a click without movement.
        int last = -32768;
        int16_t value = 0;
        do {
            win16::POINT p;
            win16::GetCursorPos(&p);
            win16::ScreenToClient(window, &p);
            // The loop polls without waiting, so this test limits SLN_TRACK to changes of x;
            // vertical movement sends nothing.
            if (p.x != last) {
                last = p.x;
                value = valueAt(window, p.x);
                win16::SendMessage(parent, win16::WM_COMMAND, id,
                                   win16::MAKELONG(uint16_t(value), SLN_TRACK));
            }
        } while (win16::GetAsyncKeyState(win16::VK_LBUTTON) & 0x8000);
        win16::ReleaseCapture();
        // The release repeats the last tracked value, and goes out after the capture is given up
        // so that the parent's handler runs without it.
        win16::SendMessage(parent, win16::WM_COMMAND, id,
                           win16::MAKELONG(uint16_t(value), SLN_RELEASE));
    }
    return win16::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

int16_t registerSliderClass(win16::HINSTANCE instance) {
    win16::WNDCLASS c;
    c.windowProc = &sliderProcedure;
    c.instance = instance;
    c.className = "Slider";
    c.background = win16::HBRUSH{win16::COLOR_WINDOW + 1};
    return win16::RegisterClass(&c) ? 1 : 0;
}

void unregisterSliderClass(win16::HINSTANCE instance) {
    win16::UnregisterClass("Slider", instance);
}

void sliderSetRange(win16::HWND window, int16_t minimum, int16_t maximum) {
    ranges[win16::handleValue(window)] = {minimum, maximum};
}

void sliderSetValue(win16::HWND, int16_t, int16_t) {}

void sliderChangeFlags(win16::HWND, int16_t, uint32_t) {}

} // namespace zedova
