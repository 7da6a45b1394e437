// Where windows are: rectangles, coordinate conversions, moving and sizing, system metrics.
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <algorithm>

namespace win16 {

// Works out where windows lie: a rectangle is relative to the parent's client area, and screen
// positions come from adding origins and insets up the parent chain. insetsForStyle turns style
// bits into the frame and caption margins. SetWindowPos changes a rectangle, then restacks, shows
// or hides, invalidates and reports the new size, in that order.
constexpr int FRAME_WIDTH = 4;     // a modal dialog frame
constexpr int CAPTION_HEIGHT = 18; // the title bar with the black line under it

PixelRect insetsForStyle(uint32_t style, bool topLevel) {
    int frame = 0;
    if (topLevel && (style & DS_MODALFRAME)) {
        frame = FRAME_WIDTH; // DS_MODALFRAME shares its bit with control styles: top level only
    } else if (style & WS_BORDER) {
        frame = 1;
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain border would otherwise gain a title bar. A captioned modal frame gets 4 + 18 = 22 at
    // the top and 4 on the other sides.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? CAPTION_HEIGHT : 0;
    return {frame, frame + caption, frame, frame};
}

POINT clientOrigin(const Window& window) {
    int x = window.rect.left + window.insets.left;
    int y = window.rect.top + window.insets.top;
    // The recursion ends at a window without a parent. A top-level window at (100, 50) with insets
    // 4 and 22 has its client origin at (104, 72); a child at (10, 10) without insets then starts
    // at (114, 82).
    if (const Window* parent = findWindow(window.parent)) {
        POINT base = clientOrigin(*parent);
        x += base.x;
        y += base.y;
    }
    return {int16_t(x), int16_t(y)};
}

Window& topLevelOf(Window& window) {
    Window* w = &window;
    while (Window* parent = findWindow(w->parent)) {
        w = parent;
    }
    return *w;
}

void GetWindowRect(HWND handle, RECT* rectangle) {
    const Window* window = findWindow(handle);
    if (window == nullptr || rectangle == nullptr) {
        return;
    }
    POINT origin = clientOrigin(*window);
    // Stepping back over the insets leads from the client origin to the outer corner.
    int left = origin.x - window->insets.left;
    int top = origin.y - window->insets.top;
    *rectangle = {int16_t(left), int16_t(top),
                  int16_t(left + window->rect.right - window->rect.left),
                  int16_t(top + window->rect.bottom - window->rect.top)};
}

void GetClientRect(HWND handle, RECT* rectangle) {
    const Window* window = findWindow(handle);
    if (window == nullptr || rectangle == nullptr) {
        return;
    }
    *rectangle = {0, 0, int16_t(std::max(0, window->clientWidth())),
                  int16_t(std::max(0, window->clientHeight()))};
}

void ClientToScreen(HWND handle, POINT* point) {
    const Window* window = findWindow(handle);
    if (window == nullptr || point == nullptr) {
        return;
    }
    POINT origin = clientOrigin(*window);
    point->x = int16_t(point->x + origin.x);
    point->y = int16_t(point->y + origin.y);
}

void ScreenToClient(HWND handle, POINT* point) {
    const Window* window = findWindow(handle);
    if (window == nullptr || point == nullptr) {
        return;
    }
    POINT origin = clientOrigin(*window);
    point->x = int16_t(point->x - origin.x);
    point->y = int16_t(point->y - origin.y);
}

bool SetWindowPos(HWND handle, HWND /*insertAfter*/, int16_t x, int16_t y, int16_t width,
                  int16_t height, uint16_t flags) {
    Window* window = findWindow(handle);
    if (window == nullptr || handle == GetDesktopWindow()) {
        return false;
    }
    PixelRect old = window->rect;
    PixelRect next = old;
    if (!(flags & SWP_NOMOVE)) {
        next.left = x;
        next.top = y;
    }
    // Negative sizes are clamped to 0; with SWP_NOSIZE the arguments are ignored.
    int newWidth = (flags & SWP_NOSIZE) ? old.right - old.left : std::max<int>(width, 0);
    int newHeight = (flags & SWP_NOSIZE) ? old.bottom - old.top : std::max<int>(height, 0);
    next.right = next.left + newWidth;
    next.bottom = next.top + newHeight;
    bool moved = next.left != old.left || next.top != old.top;
    bool sized = newWidth != old.right - old.left || newHeight != old.bottom - old.top;
    bool child = window->parent != HWND{};

    // Must run while window->rect still holds the old place, so that the area left behind is the
    // one repainted.
    if ((moved || sized) && child && isShown(*window)) {
        invalidateParentArea(*window);
    }
    window->rect = next;
    // The fresh surface drops the old pixels, so a resized top-level window has to be invalidated
    // below.
    if (sized && !child) {
        window->surface = std::make_unique<Surface>(newWidth, newHeight, UNPAINTED_WINDOW);
    }
    if (!(flags & SWP_NOZORDER) && !child) {
        std::vector<HWND>& order = topLevelOrder();
        // Erasing first keeps the handle in the order once; the back is the top.
        std::erase(order, handle);
        order.push_back(handle);
    }
    if (flags & SWP_SHOWWINDOW) {
        ShowWindow(handle, SW_SHOW);
    } else if (flags & SWP_HIDEWINDOW) {
        ShowWindow(handle, SW_HIDE);
    }
    // Visibility is asked again because ShowWindow may have changed it. A top-level window that
    // only moved keeps its surface and needs no repaint.
    if ((moved || sized) && child && isShown(*window)) {
        invalidateTree(*window);
    } else if (sized && isShown(*window)) {
        invalidateTree(*window);
    }
    if (sized) {
        // Sent last, so the procedure already finds the new rectangle and surface.
        SendMessage(handle, WM_SIZE, 0,
                    MAKELONG(uint16_t(window->clientWidth()), uint16_t(window->clientHeight())));
    }
    return true;
}

COLORREF GetSysColor(int16_t index) {
    return index >= 0 && index < COLOR_COUNT ? SYSTEM_COLOURS[index] : RGB(0, 0, 0);
}

HCURSOR LoadCursor(HINSTANCE instance, ResourceName name) {
    // Only the system's own cursors exist; there is no pointer shape to show headless.
    if (handleValue(instance) != 0 || name.name != nullptr || name.id < 32512 || name.id > 32650) {
        return HCURSOR{};
    }
    return HCURSOR(name.id);
}

} // namespace win16
