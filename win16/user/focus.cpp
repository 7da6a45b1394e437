// The keyboard focus, the mouse capture and the active window.
#include "win16/user/messages.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

namespace win16 {

namespace {
// Keeps the keyboard focus and the mouse capture in the window system's shared state, and works
// out the active window from the top-level order instead of storing it. SetFocus stores the new
// focus before it sends messages, so handlers that ask already see it. forgetWindowInput clears a
// handle from both slots.
FocusState& focusState() {
    return windowSystem().focus;
}
} // namespace

HWND SetFocus(HWND handle) {
    HWND previous = focusState().focus;
    Window* window = findWindow(handle);
    if (handle != HWND{} && (window == nullptr || (window->style & WS_DISABLED))) {
        return previous;
    }
    if (handle == previous) {
        return previous;
    }
    focusState().focus = handle;
    if (IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, handleValue(handle), 0);
    }
    // The WM_KILLFOCUS handler may have moved the focus again or destroyed the window, so both are
    // checked anew.
    if (focusState().focus == handle && IsWindow(handle)) {
        SendMessage(handle, WM_SETFOCUS, handleValue(previous), 0);
    }
    return previous;
}

HWND GetFocus() {
    return focusState().focus;
}

HWND SetCapture(HWND handle) {
    HWND previous = focusState().capture;
    focusState().capture = IsWindow(handle) ? handle : HWND{};
    return previous;
}

void ReleaseCapture() {
    focusState().capture = HWND{};
}
HWND GetCapture() {
    return focusState().capture;
}

HWND GetActiveWindow() {
    std::vector<HWND>& order = topLevelOrder();
    // The back of the order is the topmost window, hence the reverse walk.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (const Window* window = findWindow(*it); window && (window->style & WS_VISIBLE)) {
            return *it;
        }
    }
    return HWND{};
}

void forgetWindowInput(HWND handle) {
    if (focusState().focus == handle) {
        focusState().focus = HWND{};
    }
    if (focusState().capture == handle) {
        focusState().capture = HWND{};
    }
}

} // namespace win16
