// Painting: invalid areas, the search for a window to paint, BeginPaint/EndPaint, GetDC.
#include "win16/user/painting.h"
#include "win16/gdi/device_target.h"
#include "win16/user/caret.h"
#include "win16/user/messages.h"
#include "win16/user/queue.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <algorithm>

namespace win16 {

namespace {

// Keeps one invalid rectangle per window and turns it into WM_PAINT work and drawing contexts.
// invalidateArea grows that rectangle and passes it down to visible children; windowToPaint finds
// a window that still has one, and BeginPaint takes it, clears the flags and opens a context
// clipped to it. The functions share the invalid, hasInvalid, eraseWanted and frameDirty fields of
// Window, with areas held in client pixels. targetFor converts those to pixels of the top-level
// window's surface, on which child windows draw too.
bool isEmpty(const PixelRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Rectangles that do not meet give an inverted result, which isEmpty recognises: {0,0,10,10} with
// {20,0,30,10} gives {20,0,10,10}.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The bounding box of both, so it can cover pixels in neither: two 10 by 10 corners of a 100 by
// 100 client become the whole client. An empty argument would still stretch the box.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelRect offset(const PixelRect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

PixelRect clientArea(const Window& window) {
    return {0, 0, std::max(0, window.clientWidth()), std::max(0, window.clientHeight())};
}

// A hidden window cuts off its whole subtree. A window that fails the filter does not, because the
// wanted window may lie below it.
HWND searchPaint(Window& window, HWND filter) {
    if (!(window.style & WS_VISIBLE)) {
        return HWND{};
    }
    if (window.frameDirty) {
        drawFrame(window);
    }
    if (window.hasInvalid && (filter == HWND{} || filter == window.handle)) {
        return window.handle;
    }
    // Walks a copy and looks each handle up again, so the loop does not depend on the child list
    // staying unchanged during the recursion.
    std::vector<HWND> children = window.children;
    for (HWND child : children) {
        if (Window* c = findWindow(child)) {
            if (HWND found = searchPaint(*c, filter); found != HWND{}) {
                return found;
            }
        }
    }
    return HWND{};
}

} // namespace

DeviceTarget targetFor(Window& window, bool wholeWindow) {
    Window& top = topLevelOf(window);
    POINT origin = clientOrigin(window);
    DeviceTarget target;
    target.surface = top.surface.get();
    // Both positions are screen pixels: a client origin at x 130 in a top-level window at x 100
    // gives 30 on the surface.
    target.originX = origin.x - top.rect.left;
    target.originY = origin.y - top.rect.top;
    PixelRect clip = offset(clientArea(window), target.originX, target.originY);
    // Only the clip grows to take in the frame. The origin stays at the client corner, so frame
    // pixels above and left of it have negative coordinates.
    if (wholeWindow) {
        clip = {clip.left - window.insets.left, clip.top - window.insets.top,
                clip.right + window.insets.right, clip.bottom + window.insets.bottom};
    }
    for (Window* up = findWindow(window.parent); up != nullptr; up = findWindow(up->parent)) {
        POINT upOrigin = clientOrigin(*up);
        clip = intersect(
            clip, offset(clientArea(*up), upOrigin.x - top.rect.left, upOrigin.y - top.rect.top));
    }
    target.clip = clip;
    return target;
}

void invalidateArea(Window& window, PixelRect area, bool erase) {
    PixelRect r = intersect(area, clientArea(window));
    if (isEmpty(r)) {
        return;
    }
    window.invalid = window.hasInvalid ? unite(window.invalid, r) : r;
    window.hasInvalid = true;
    window.eraseWanted = window.eraseWanted || erase;
    for (HWND handle : window.children) {
        Window* child = findWindow(handle);
        // The child's rect is in this window's client pixels, the same as r, so the two can be
        // compared directly.
        if (!(child->style & WS_VISIBLE) || isEmpty(intersect(r, child->rect))) {
            continue;
        }
        if (child->insets.left || child->insets.top) {
            child->frameDirty = true;
        }
        // Moves the area into the child's client pixels: with the child at x 20 and a left inset
        // of 1, a right edge of 50 becomes 29. The recursive call cuts off what falls outside the
        // child.
        invalidateArea(
            *child,
            offset(r, -child->rect.left - child->insets.left, -child->rect.top - child->insets.top),
            erase);
    }
}

void invalidateTree(Window& window) {
    window.frameDirty = true;
    invalidateArea(window, clientArea(window), true);
}

void invalidateParentArea(const Window& child) {
    if (Window* parent = findWindow(child.parent)) {
        invalidateArea(*parent, child.rect, true);
    }
}

HWND windowToPaint(HWND filter) {
    std::vector<HWND> order = topLevelOrder();
    for (HWND handle : order) {
        if (Window* window = findWindow(handle)) {
            if (HWND found = searchPaint(*window, filter); found != HWND{}) {
                return found;
            }
        }
    }
    return HWND{};
}

void InvalidateRect(HWND handle, const RECT* rectangle, bool erase) {
    // With no window given, the rectangle and the erase flag are ignored: every top-level window
    // is invalidated whole, frame included, with an erase.
    if (handle == HWND{}) {
        for (HWND top : topLevelOrder()) {
            invalidateTree(*findWindow(top));
        }
        return;
    }
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return;
    }
    PixelRect area = clientArea(*window);
    if (rectangle != nullptr) {
        area = {rectangle->left, rectangle->top, rectangle->right, rectangle->bottom};
    }
    invalidateArea(*window, area, erase);
}

void ValidateRect(HWND handle, const RECT* rectangle) {
    Window* window = findWindow(handle);
    if (window == nullptr || !window->hasInvalid) {
        return;
    }
    // Validation is all or nothing: with {0,0,20,20} invalid, validating {0,0,20,10} changes
    // nothing. Children keep their own invalid areas.
    if (rectangle == nullptr ||
        (rectangle->left <= window->invalid.left && rectangle->top <= window->invalid.top &&
         rectangle->right >= window->invalid.right &&
         rectangle->bottom >= window->invalid.bottom)) {
        window->hasInvalid = false;
        window->eraseWanted = false;
    }
}

void UpdateWindow(HWND handle) {
    Window* window = findWindow(handle);
    if (window == nullptr || !isShown(*window)) {
        return;
    }
    if (window->frameDirty) {
        drawFrame(*window);
    }
    if (window->hasInvalid) {
        SendMessage(handle, WM_PAINT, 0, 0);
    }
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    Window* window = findWindow(handle);
    if (window == nullptr || paint == nullptr || handle == GetDesktopWindow()) {
        return HDC{};
    }
    PixelRect area = window->hasInvalid ? window->invalid : PixelRect{};
    bool erase = window->eraseWanted;
    if (window->hasInvalid) {
        // Painting is not clipped to leave the children out, so the children under the area
        // (even one painted since the area was made) paint again after this window.
        invalidateArea(*window, area, erase);
    }
    window->hasInvalid = false;
    window->eraseWanted = false;
    HideCaret(handle); // kept off the window's drawing: EndPaint shows it again over it
    DeviceTarget target = targetFor(*window, false);
    target.clip = intersect(target.clip, offset(area, target.originX, target.originY));
    *paint = PAINTSTRUCT{};
    paint->context = openWindowDC(handle, target);
    paint->area = {int16_t(area.left), int16_t(area.top), int16_t(area.right),
                   int16_t(area.bottom)};
    if (erase) {
        paint->erase = SendMessage(handle, WM_ERASEBKGND, handleValue(paint->context), 0) == 0;
    }
    return paint->context;
}

void EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint != nullptr && paint->context != HDC{}) {
        closeWindowDC(paint->context);
        ShowCaret(window);
    }
}

HDC GetDC(HWND handle) {
    if (handle == HWND{} || handle == GetDesktopWindow()) {
        return openScreenDC();
    }
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return HDC{};
    }
    // Unlike BeginPaint, this neither clips to the invalid area nor validates it.
    return openWindowDC(handle, targetFor(*window, false));
}

int16_t ReleaseDC(HWND /*window*/, HDC context) {
    if (context == HDC{}) {
        return 0;
    }
    closeWindowDC(context);
    return 1;
}

} // namespace win16
