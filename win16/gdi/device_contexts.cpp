// Device contexts: window, screen and memory contexts, their state, and what they draw on.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"
#include "win16/gdi/text.h"

#include <algorithm>
#include <utility>

namespace win16 {

using namespace gdi;

namespace {

// Keeps context records and the selection counts of the objects they hold. A context starts with
// the stock brush and pen already counted, is stored in the context table, and has its counts
// given back by releaseSelections when it is closed or when the table refuses it. Window and
// screen contexts draw on a surface supplied from outside, memory contexts on their selected
// bitmap. Drawing code sees neither kind directly: canvasOf turns a handle into a surface, origin
// and clip, and notifyDrawn reports the result to the listener.
DeviceContext freshContext(ContextKind kind) {
    DeviceContext record;
    record.kind = kind;
    record.brush = stockObject(WHITE_BRUSH);
    record.pen = stockObject(BLACK_PEN);
    findObject(record.brush)->selections++;
    findObject(record.pen)->selections++;
    return record;
}

// Sets one of the context's colours (its top byte dropped); the one before, or CLR_INVALID.
COLORREF exchangeColour(HDC context, COLORREF DeviceContext::*field, COLORREF colour) {
    DeviceContext* record = findContext(context);
    if (record == nullptr) {
        return CLR_INVALID;
    }
    return std::exchange(record->*field, colour & 0x00FFFFFF);
}

void releaseSelections(DeviceContext& record) {
    // A window context has no bitmap selected, so a handle that finds no object is skipped.
    for (HGDIOBJ held : {record.brush, record.pen, record.bitmap}) {
        if (GdiObject* object = findObject(held)) {
            object->selections--;
        }
    }
}

} // namespace

HDC openWindowDC(HWND window, const DeviceTarget& target) {
    if (target.surface == nullptr) {
        return HDC{};
    }
    DeviceContext record = freshContext(ContextKind::window);
    record.window = window;
    record.target = target;
    const HDC context = addContext(record);
    if (context == HDC{}) {
        releaseSelections(record);
    }
    return context;
}

void closeWindowDC(HDC context) {
    DeviceContext* record = findContext(context);
    if (record == nullptr || record->kind != ContextKind::window) {
        return;
    }
    // The counts go back first, because the record they are read from belongs to the table entry
    // removed next.
    releaseSelections(*record);
    removeContext(context);
}

Surface& desktopSurface() {
    std::optional<Surface>& desktop = gdiState().desktop;
    if (!desktop) {
        desktop.emplace(DEFAULT_SCREEN_WIDTH, DEFAULT_SCREEN_HEIGHT, DESKTOP_PIXEL);
    }
    return *desktop;
}

void resizeDesktop(int width, int height) {
    // The new surface is assigned into the existing object, so open screen contexts, which hold
    // its address, stay attached to it. Sides are at least 1: a request for 0 x 480 gives 1 x 480.
    desktopSurface() = Surface(std::max(width, 1), std::max(height, 1), DESKTOP_PIXEL);
}

HDC openScreenDC() {
    Surface& desktop = desktopSurface();
    return openWindowDC(HWND{},
                        DeviceTarget{&desktop, 0, 0, {0, 0, desktop.width, desktop.height}});
}

HDC CreateCompatibleDC(HDC like) {
    if (like != HDC{} && findContext(like) == nullptr) {
        return HDC{};
    }
    GdiObject single;
    single.kind = ObjectKind::bitmap;
    single.surface = Surface(1, 1, 0x00FFFFFF);
    single.monochrome = true;
    single.contextOwned = true;
    // Counted as selected from the start, because the handle is put straight into the record
    // below; releaseSelections later takes this count back to 0.
    single.selections = 1;
    const HGDIOBJ bitmap = addObject(std::move(single));
    if (bitmap == HGDIOBJ{}) {
        return HDC{};
    }
    DeviceContext record = freshContext(ContextKind::memory);
    record.bitmap = bitmap;
    record.defaultBitmap = bitmap;
    const HDC context = addContext(record);
    if (context == HDC{}) {
        releaseSelections(record);
        removeObject(bitmap);
    }
    return context;
}

bool DeleteDC(HDC context) {
    DeviceContext* record = findContext(context);
    if (record == nullptr || record->kind != ContextKind::memory) {
        return false;
    }
    // Read before the record goes. It may differ from the selected bitmap, which is the one
    // releaseSelections uncounts.
    const HGDIOBJ defaultBitmap = record->defaultBitmap;
    releaseSelections(*record);
    removeContext(context);
    removeObject(defaultBitmap); // the context's own; the caller's bitmap lives on
    return true;
}

COLORREF SetTextColor(HDC context, COLORREF colour) {
    return exchangeColour(context, &DeviceContext::textColour, colour);
}

COLORREF SetBkColor(HDC context, COLORREF colour) {
    return exchangeColour(context, &DeviceContext::backColour, colour);
}

int SetBkMode(HDC context, int mode) {
    DeviceContext* record = findContext(context);
    // 0 can stand for failure because the two accepted modes are 1 and 2.
    if (record == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    const int previous = record->backMode;
    record->backMode = mode;
    return previous;
}

COLORREF GetTextColor(HDC context) {
    const DeviceContext* record = findContext(context);
    return record != nullptr ? record->textColour : CLR_INVALID;
}

COLORREF GetBkColor(HDC context) {
    const DeviceContext* record = findContext(context);
    return record != nullptr ? record->backColour : CLR_INVALID;
}

void setDrawListener(DrawListener listener) {
    gdiState().drawListener = listener;
}

GdiCounts gdiCounts() {
    return countLive();
}

namespace gdi {

std::optional<Canvas> canvasOf(HDC context) {
    const DeviceContext* record = findContext(context);
    if (record == nullptr) {
        return std::nullopt;
    }
    Canvas canvas;
    if (record->kind == ContextKind::window) {
        Surface* surface = record->target.surface;
        canvas.surface = surface;
        canvas.originX = record->target.originX;
        canvas.originY = record->target.originY;
        // Cut again on every call, as the surface may have changed size since the context was
        // opened: a 640 x 480 screen clip on a desktop now 320 x 200 becomes 320 x 200, while a
        // larger desktop leaves it at 640 x 480.
        canvas.clip = intersect(record->target.clip, {0, 0, surface->width, surface->height});
        canvas.window = record->window;
        canvas.notifies = true;
    } else {
        // Not tested for null: a memory context holds a bitmap from its creation, and DeleteObject
        // refuses one that is still selected.
        GdiObject* bitmap = findObject(record->bitmap);
        canvas.surface = &bitmap->surface;
        canvas.clip = {0, 0, bitmap->surface.width, bitmap->surface.height};
        canvas.monochrome = bitmap->monochrome;
    }
    return canvas;
}

void notifyDrawn(const Canvas& canvas) {
    if (DrawListener listener = gdiState().drawListener; canvas.notifies && listener != nullptr) {
        listener(canvas.window);
    }
}

} // namespace gdi

} // namespace win16
