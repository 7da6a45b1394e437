// Rectangles: filling, framing, inverting, and the pen-and-brush rectangle.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

namespace {

// Moves logical coordinates to surface pixels without clipping them. With origin (10, 20), logical
// (1, 2, 5, 6) becomes (11, 22, 15, 26).
PixelRect onSurface(const Canvas& canvas, int left, int top, int right, int bottom) {
    return {left + canvas.originX, top + canvas.originY, right + canvas.originX,
            bottom + canvas.originY};
}

// HBRUSH is only another name for HGDIOBJ, so a pen or bitmap handle compiles here; the kind check
// turns it into null.
const GdiObject* brushOf(HBRUSH brush) {
    const GdiObject* object = findObject(brush);
    return object != nullptr && object->kind == ObjectKind::brush ? object : nullptr;
}

// The four one-pixel sides inside `area`; a side that would overlap another is left out so
// that no pixel is drawn twice (which matters for inversion).
void frame(const Canvas& canvas, PixelRect area, uint32_t pixel) {
    if (isEmpty(area)) {
        return;
    }
    fillPixels(canvas, {area.left, area.top, area.right, area.top + 1}, pixel);
    if (area.bottom - area.top > 1) {
        fillPixels(canvas, {area.left, area.bottom - 1, area.right, area.bottom}, pixel);
    }
    // The sides skip the corner rows already drawn: for (2, 3, 6, 6) the top is row 3, the bottom
    // row 5, and the sides cover row 4 alone.
    fillPixels(canvas, {area.left, area.top + 1, area.left + 1, area.bottom - 1}, pixel);
    if (area.right - area.left > 1) {
        fillPixels(canvas, {area.right - 1, area.top + 1, area.right, area.bottom - 1}, pixel);
    }
}

} // namespace

int FillRect(HDC context, const RECT* rect, HBRUSH brush) {
    const std::optional<Canvas> canvas = canvasOf(context);
    const GdiObject* paint = brushOf(brush);
    if (!canvas || paint == nullptr || rect == nullptr) {
        return 0;
    }
    // A hollow brush counts as success but draws nothing and sends no notification.
    if (!paint->hollow) {
        fillPixels(*canvas, onSurface(*canvas, rect->left, rect->top, rect->right, rect->bottom),
                   paint->pixel);
        notifyDrawn(*canvas);
    }
    return 1;
}

int FrameRect(HDC context, const RECT* rect, HBRUSH brush) {
    const std::optional<Canvas> canvas = canvasOf(context);
    const GdiObject* paint = brushOf(brush);
    if (!canvas || paint == nullptr || rect == nullptr) {
        return 0;
    }
    if (!paint->hollow) {
        frame(*canvas, onSurface(*canvas, rect->left, rect->top, rect->right, rect->bottom),
              paint->pixel);
        notifyDrawn(*canvas);
    }
    return 1;
}

void InvertRect(HDC context, const RECT* rect) {
    const std::optional<Canvas> canvas = canvasOf(context);
    if (!canvas || rect == nullptr) {
        return;
    }
    // Surface::at checks no bounds, so the area is cut to the clip before the loops.
    const PixelRect cut = intersect(
        onSurface(*canvas, rect->left, rect->top, rect->right, rect->bottom), canvas->clip);
    for (int y = cut.top; y < cut.bottom; ++y) {
        for (int x = cut.left; x < cut.right; ++x) {
            // Flips the three colour bytes, so a second call restores the pixel. Black and white
            // swap, which keeps a monochrome surface to its two values.
            canvas->surface->at(x, y) ^= 0x00FFFFFF;
        }
    }
    notifyDrawn(*canvas);
}

bool Rectangle(HDC context, int left, int top, int right, int bottom) {
    const DeviceContext* record = findContext(context);
    const std::optional<Canvas> canvas = canvasOf(context);
    if (record == nullptr || !canvas) {
        return false;
    }
    const GdiObject* brush = findObject(record->brush);
    const GdiObject* pen = findObject(record->pen);
    // Arguments wrap to 16 bits before the origin is added: 65537 becomes 1.
    PixelRect area =
        onSurface(*canvas, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
    if (!pen->hollow) {
        frame(*canvas, area, pen->pixel);
        // The fill shrinks by the pen's one pixel on each side to spare the frame: (0, 0, 10, 5)
        // becomes (1, 1, 9, 4). With a hollow pen the brush covers the whole area.
        area = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    }
    if (!brush->hollow) {
        fillPixels(*canvas, area, brush->pixel);
    }
    notifyDrawn(*canvas);
    return true;
}

} // namespace win16
