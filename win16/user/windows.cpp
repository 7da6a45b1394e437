// Windows: the handle table, creation and destruction, visibility, enabling, text, ids.
#include "win16/gdi/device_target.h"
#include "win16/user/caret.h"
#include "win16/user/far_text.h"
#include "win16/user/messages.h"
#include "win16/user/queue.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

#include <algorithm>
#include <cstring>

namespace win16 {

namespace {

// Keeps the record of each window in one table keyed by 16-bit handle, and takes windows through
// creation, showing, enabling and destruction. CreateWindow stores the record before it sends
// WM_CREATE, and DestroyWindow hands the tree to destroyTree, which sends WM_DESTROY while the
// record can still be found. Window procedures run inside these calls and may create, hide or
// destroy windows themselves, so a Window pointer is good only until its record is erased, while a
// handle can be looked up again. The list of top-level windows filled here is what the display's
// layers are built from.
WindowTable& table();

// The 16-bit counter wraps: after 0xFFFF it is 0, which is skipped because 0 means no window, then
// 1 is taken by the desktop, so 2 is tried next. Values of destroyed windows can therefore come
// back.
HWND newHandle(WindowTable& t) {
    while (t.next == 0 || t.windows.count(t.next) != 0) {
        ++t.next;
    }
    return HWND(t.next++);
}

WindowTable& table() {
    return windowSystem().windows;
}

// Runs parent first: the window gets WM_DESTROY while its children still exist, then each child
// goes the same way, and the record is erased last. The `destroying` mark makes a second call for
// the same window, for instance from its own WM_DESTROY handler, return at once.
void destroyTree(HWND handle) {
    Window* window = findWindow(handle);
    if (window == nullptr || window->destroying) {
        return;
    }
    window->destroying = true;
    SendMessage(handle, WM_DESTROY, 0, 0);
    forgetCaretOf(handle);
    // A copy, because each child erases itself from this window's list while the loop runs.
    std::vector<HWND> children = window->children;
    for (HWND child : children) {
        destroyTree(child);
    }
    forgetWindowInput(handle);
    forgetWindowMessages(handle);
    forgetDialog(handle);
    WindowTable& t = table();
    // A top-level window has a null parent, and handle 0 is never in the table, so this step is
    // skipped for it.
    if (Window* parent = findWindow(window->parent)) {
        std::erase(parent->children, handle);
    }
    std::erase(t.topLevels, handle);
    // Frees the record and the surface it owns; `window` dangles from here on.
    t.windows.erase(handleValue(handle));
}

} // namespace

Window* findWindow(HWND window) {
    WindowTable& t = table();
    auto found = t.windows.find(handleValue(window));
    return found == t.windows.end() ? nullptr : found->second.get();
}

std::vector<Window*> liveWindows() {
    std::vector<Window*> all;
    for (auto& [value, window] : table().windows) {
        all.push_back(window.get());
    }
    return all;
}

Window& desktopWindow() {
    return *findWindow(table().desktop);
}
std::vector<HWND>& topLevelOrder() {
    return table().topLevels;
}

// The size is held in three places that must agree: the fields GetSystemMetrics reads, the desktop
// window's rectangle, and gdi's desktop.
void setScreenSize(int width, int height) {
    windowSystem().screenWidth = width;
    windowSystem().screenHeight = height;
    Window& desktop = desktopWindow();
    desktop.rect = {0, 0, width, height};
    resizeDesktop(width, height);
}

int16_t GetSystemMetrics(int16_t index) {
    switch (index) {
    case SM_CXSCREEN:
        return int16_t(windowSystem().screenWidth);
    case SM_CYSCREEN:
        return int16_t(windowSystem().screenHeight);
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 4;
    case SM_CYCAPTION:
        return 18;
    default:
        return 0;
    }
}

HWND CreateWindow(const char* className, const char* windowName, uint32_t style, int16_t x,
                  int16_t y, int16_t width, int16_t height, HWND parent, uint16_t idOrMenu,
                  HINSTANCE instance, void* /*createParam*/) {
    const ClassRecord* windowClass = className ? findClass(className) : nullptr;
    bool child = (style & WS_CHILD) != 0;
    Window* parentWindow = findWindow(parent);
    if (windowClass == nullptr || (child && parentWindow == nullptr)) {
        return HWND{};
    }
    WindowTable& t = table();
    auto window = std::make_unique<Window>();
    window->handle = newHandle(t);
    window->className = windowClass->name;
    window->procedure = windowClass->fields.windowProc;
    window->background = windowClass->fields.background;
    window->instance = instance;
    window->text = windowName ? windowName : "";
    window->style = style;
    window->id = child ? idOrMenu : 0;
    // A negative size counts as 0: x 10 with width -5 gives left 10 and right 10.
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    window->insets = insetsForStyle(style, !child);
    window->isDialog = equalsCaseless(window->className, DIALOG_CLASS);
    HWND handle = window->handle;
    if (child) {
        window->parent = parent;
        parentWindow->children.push_back(handle);
    } else {
        // A top-level window keeps `parent` only as its owner, and naming the desktop is the same
        // as naming none.
        window->owner = parentWindow && parent != t.desktop ? parent : HWND{};
        window->surface =
            std::make_unique<Surface>(window->rect.right - window->rect.left,
                                      window->rect.bottom - window->rect.top, UNPAINTED_WINDOW);
        t.topLevels.push_back(handle);
    }
    // Must come before WM_CREATE, so that the procedure can use the handle in calls that look it
    // up. The record moves into the table here, which is why the handle was saved first.
    t.windows.emplace(handleValue(handle), std::move(window));
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return HWND{};
    }
    // Looked up again because the WM_CREATE handler may have destroyed the window or changed its
    // visibility.
    if (Window* created = findWindow(handle); created && (created->style & WS_VISIBLE)) {
        invalidateTree(*created);
        if (!child) {
            refreshCaptions();
        }
    }
    return handle;
}

bool DestroyWindow(HWND handle) {
    Window* window = findWindow(handle);
    if (window == nullptr || handle == table().desktop) {
        return false;
    }
    // Visibility and the parent's area are worked out before destroyTree, since the record is gone
    // afterwards.
    const bool shownTopLevel = window->parent == HWND{} && isShown(*window);
    if (window->parent != HWND{} && isShown(*window)) {
        invalidateParentArea(*window);
    }
    destroyTree(handle);
    if (shownTopLevel) {
        refreshCaptions();
        // Told only after the window has left the top-level list, so a listener that asks for
        // shownWindows no longer finds it.
        windowLeftScreen();
    }
    return true;
}

bool IsWindow(HWND window) {
    return findWindow(window) != nullptr;
}

bool IsWindowVisible(HWND handle) {
    const Window* window = findWindow(handle);
    return window != nullptr && isShown(*window);
}

bool IsWindowEnabled(HWND handle) {
    const Window* window = findWindow(handle);
    return window != nullptr && (window->style & WS_DISABLED) == 0;
}

// Climbs through `parent` only, never `owner`: a popup whose owner is hidden still counts as
// shown.
bool isShown(const Window& window) {
    for (const Window* w = &window; w != nullptr; w = findWindow(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) {
            return false;
        }
    }
    return true;
}

bool ShowWindow(HWND handle, int16_t command) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return false;
    }
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    // Every command other than SW_HIDE simply shows the window.
    bool show = command != SW_HIDE;
    if (show == wasVisible) {
        return wasVisible;
    }
    if (show) {
        window->style |= WS_VISIBLE;
        invalidateTree(*window);
    } else {
        if (window->parent != HWND{}) {
            invalidateParentArea(*window);
        }
        window->style &= ~WS_VISIBLE;
        if (HWND focus = GetFocus(); focus == handle) {
            SetFocus(HWND{});
        }
        // The visible bit is already cleared here, so a listener reading shownWindows gets the
        // screen without this window.
        if (window->parent == HWND{}) {
            windowLeftScreen();
        }
    }
    if (window->parent == HWND{}) {
        refreshCaptions();
    }
    // Sent last because the procedure may destroy the window; nothing after it touches the record.
    SendMessage(handle, WM_SHOWWINDOW, show ? 1 : 0, 0);
    return wasVisible;
}

bool EnableWindow(HWND handle, bool enable) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return false;
    }
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // The window is already in the wanted state: enabling an enabled one compares false with false
    // and returns false, with no WM_ENABLE sent.
    if (wasDisabled == !enable) {
        return wasDisabled;
    }
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        if (GetFocus() == handle) {
            SetFocus(HWND{});
        }
    }
    SendMessage(handle, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

HWND GetParent(HWND handle) {
    const Window* window = findWindow(handle);
    if (window == nullptr) {
        return HWND{};
    }
    return window->parent != HWND{} ? window->parent : window->owner;
}

HWND GetDesktopWindow() {
    return table().desktop;
}

HWND GetDlgItem(HWND dialog, int16_t id) {
    const Window* window = findWindow(dialog);
    if (window == nullptr) {
        return HWND{};
    }
    for (HWND child : window->children) {
        // Searches direct children in creation order, so the first of two equal ids wins. The
        // lookup needs no null check because destroyTree removes a dying child from this list. An
        // id of -1 matches a stored 65535.
        if (findWindow(child)->id == uint16_t(id)) {
            return child;
        }
    }
    return HWND{};
}

int16_t GetDlgCtrlID(HWND handle) {
    const Window* window = findWindow(handle);
    return window ? int16_t(window->id) : 0;
}

int32_t GetWindowLong(HWND handle, int16_t index) {
    const Window* window = findWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        return int32_t(window->style);
    case GWL_ID:
        // Widened without sign: an id stored as 65535 comes back as 65535 here but as -1 from
        // GetDlgCtrlID.
        return window->id;
    default:
        return 0;
    }
}

int16_t GetWindowText(HWND window, char* buffer, int16_t size) {
    // Rejects negative sizes before the unsigned casts below, where -1 would turn into 4294967295.
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    FarBuffer far(buffer, uint32_t(size));
    // The window's procedure supplies the text, so a control can answer from its own state instead
    // of the `text` field.
    return int16_t(SendMessage(window, WM_GETTEXT, uint16_t(size), int32_t(far.pointer.raw)));
}

bool SetWindowText(HWND window, const char* text) {
    std::string copy = text ? text : "";
    // The length includes the terminating zero: "OK" takes 3 bytes. A null text is sent as an
    // empty string of 1 byte.
    FarBuffer far(copy.data(), uint32_t(copy.size() + 1));
    return SendMessage(window, WM_SETTEXT, 0, int32_t(far.pointer.raw)) != 0;
}

} // namespace win16
