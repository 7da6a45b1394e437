// Lines: the current position and one-pixel lines with the selected pen.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

#include <cstdlib>

namespace win16 {

using namespace gdi;

bool MoveToEx(HDC context, int x, int y, POINT* previous) {
    DeviceContext* record = findContext(context);
    if (record == nullptr) {
        return false;
    }
    if (previous != nullptr) {
        *previous = {int16_t(record->penX), int16_t(record->penY)};
    }
    record->penX = int16_t(x);
    record->penY = int16_t(y);
    return true;
}

bool LineTo(HDC context, int x, int y) {
    DeviceContext* record = findContext(context);
    const std::optional<Canvas> canvas = canvasOf(context);
    if (record == nullptr || !canvas) {
        return false;
    }
    const GdiObject* pen = findObject(record->pen);
    // Coordinates are 16-bit words: a wider value wraps, as it would on the real platform.
    x = int16_t(x);
    y = int16_t(y);
    const int startX = record->penX;
    const int startY = record->penY;
    record->penX = x;
    record->penY = y;
    if (pen->hollow) {
        return true;
    }

    // Bresenham along the longer axis; the end point is not drawn. The decision term starts
    // at 2 minor - major and the minor coordinate steps only when it is above zero, so a pixel
    // exactly half-way stays on the start's side.
    const int dx = x - startX;
    const int dy = y - startY;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int major = xMajor ? std::abs(dx) : std::abs(dy);
    const int minor = xMajor ? std::abs(dy) : std::abs(dx);
    const int stepX = dx < 0 ? -1 : 1;
    const int stepY = dy < 0 ? -1 : 1;
    const uint32_t pixel = canvas->store(pen->pixel);
    int px = startX + canvas->originX;
    int py = startY + canvas->originY;
    int decision = 2 * minor - major;
    for (int i = 0; i < major; ++i) {
        if (canvas->visible(px, py)) {
            canvas->surface->at(px, py) = pixel;
        }
        if (decision > 0) {
            (xMajor ? py : px) += xMajor ? stepY : stepX;
            decision -= 2 * major;
        }
        decision += 2 * minor;
        (xMajor ? px : py) += xMajor ? stepX : stepY;
    }
    notifyDrawn(*canvas);
    return true;
}

} // namespace win16
