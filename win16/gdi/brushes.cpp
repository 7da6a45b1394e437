// Brushes and pens: the stock ones and solid ones of a chosen colour.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
    return stockObject(index);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    GdiObject brush;
    brush.kind = ObjectKind::brush;
    brush.pixel = pixelFromColour(colour);
    return addObject(std::move(brush));
}

HPEN CreatePen(int style, int /*width: every line is one pixel wide*/, COLORREF colour) {
    if (style != PS_SOLID && style != PS_NULL) {
        return HGDIOBJ{};
    }
    GdiObject pen;
    pen.kind = ObjectKind::pen;
    pen.hollow = style == PS_NULL;
    pen.pixel = pixelFromColour(colour);
    return addObject(std::move(pen));
}

} // namespace win16
