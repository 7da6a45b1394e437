// The keyboard focus, the mouse capture and the active window.
#include "win16/user/messages.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

namespace {
HWND focusWindow{};
HWND captureWindow{};
} // namespace

HWND SetFocus(HWND handle) {
    HWND previous = focusWindow;
    Window* window = findWindow(handle);
    if (handle != HWND{} && (window == nullptr || (window->style & WS_DISABLED))) {
        return previous;
    }
    if (handle == previous) {
        return previous;
    }
    focusWindow = handle;
    if (IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, handleValue(handle), 0);
    }
    if (focusWindow == handle && IsWindow(handle)) {
        SendMessage(handle, WM_SETFOCUS, handleValue(previous), 0);
    }
    return previous;
}

HWND GetFocus() {
    return focusWindow;
}

HWND SetCapture(HWND handle) {
    HWND previous = captureWindow;
    captureWindow = IsWindow(handle) ? handle : HWND{};
    return previous;
}

void ReleaseCapture() {
    captureWindow = HWND{};
}
HWND GetCapture() {
    return captureWindow;
}

HWND GetActiveWindow() {
    std::vector<HWND>& order = topLevelOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (const Window* window = findWindow(*it); window && (window->style & WS_VISIBLE)) {
            return *it;
        }
    }
    return HWND{};
}

void forgetWindowInput(HWND handle) {
    if (focusWindow == handle) {
        focusWindow = HWND{};
    }
    if (captureWindow == handle) {
        captureWindow = HWND{};
    }
}

} // namespace win16
