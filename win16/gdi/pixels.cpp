// Single pixels: reading and writing one at a time.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

COLORREF GetPixel(HDC context, int x, int y) {
    const std::optional<Canvas> canvas = canvasOf(context);
    if (!canvas) {
        return CLR_INVALID;
    }
    const int sx = int16_t(x) + canvas->originX;
    const int sy = int16_t(y) + canvas->originY;
    return canvas->visible(sx, sy) ? colourFromPixel(canvas->surface->at(sx, sy)) : CLR_INVALID;
}

// Returns the colour actually stored (the nearer of black and white on a monochrome bitmap).
COLORREF SetPixel(HDC context, int x, int y, COLORREF colour) {
    const std::optional<Canvas> canvas = canvasOf(context);
    if (!canvas) {
        return CLR_INVALID;
    }
    const int sx = int16_t(x) + canvas->originX;
    const int sy = int16_t(y) + canvas->originY;
    if (!canvas->visible(sx, sy)) {
        return CLR_INVALID;
    }
    const uint32_t stored = canvas->store(pixelFromColour(colour));
    canvas->surface->at(sx, sy) = stored;
    notifyDrawn(*canvas);
    return colourFromPixel(stored);
}

} // namespace win16
