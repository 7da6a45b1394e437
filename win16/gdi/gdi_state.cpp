// The tables of device contexts and GDI objects, and the stock objects.
#include "win16/gdi/gdi_state.h"

#include "win16/gdi/gdi.h"

#include <algorithm>
#include <array>
#include <memory>

namespace win16::gdi {

namespace {

Table<DeviceContext>& contexts() {
    return gdiState().contexts;
}

// Stock objects take the first object slots, in index order 0..8 (nine objects).
constexpr int STOCK_COUNT = 9;

GdiObject solid(ObjectKind kind, uint32_t pixel) {
    GdiObject object;
    object.kind = kind;
    object.stock = true;
    object.pixel = pixel;
    return object;
}

// The zero pixel is only a filler: LineTo, for one, tests hollow and returns before it reads the
// pen's pixel.
GdiObject hollow(ObjectKind kind) {
    GdiObject object = solid(kind, 0);
    object.hollow = true;
    return object;
}

Table<GdiObject> stockObjects() {
    Table<GdiObject> made;
    const std::array<GdiObject, STOCK_COUNT> stock = {
        solid(ObjectKind::brush, pixelFromColour(COLOUR_WHITE)),
        solid(ObjectKind::brush, pixelFromColour(COLOUR_LIGHT_GREY)),
        solid(ObjectKind::brush, pixelFromColour(COLOUR_GREY)),
        solid(ObjectKind::brush, pixelFromColour(COLOUR_DARK_GREY)),
        solid(ObjectKind::brush, pixelFromColour(COLOUR_BLACK)),
        hollow(ObjectKind::brush),
        solid(ObjectKind::pen, pixelFromColour(COLOUR_WHITE)),
        solid(ObjectKind::pen, pixelFromColour(COLOUR_BLACK)),
        hollow(ObjectKind::pen),
    };
    // A new table has no freed slots, so each add appends and the array order fixes the handles.
    // Reordering the array would change what stockObject returns for an index.
    for (const GdiObject& object : stock) {
        made.add(object);
    }
    return made;
}

Table<GdiObject>& objects() {
    return gdiState().objects;
}

} // namespace

// The table is built apart and handed over whole, because objects() would go through gdiState()
// while this state is still being constructed.
GdiState::GdiState() : objects(stockObjects()) {}

DeviceContext* findContext(HDC context) {
    return contexts().find(handleValue(context));
}
HDC addContext(const DeviceContext& record) {
    return HDC(contexts().add(record));
}
void removeContext(HDC context) {
    contexts().remove(handleValue(context));
}

GdiObject* findObject(HGDIOBJ object) {
    return objects().find(handleValue(object));
}
HGDIOBJ addObject(GdiObject record) {
    return HGDIOBJ(objects().add(std::move(record)));
}
// Neither the stock flag nor the selection count is looked at here, so callers must check both
// first. The freed slot is the next one addObject fills, and an old copy of the handle would then
// find the new record.
void removeObject(HGDIOBJ object) {
    objects().remove(handleValue(object));
}

HGDIOBJ stockObject(int index) {
    if (index < 0 || index >= STOCK_COUNT) {
        return HGDIOBJ{};
    }
    // Computed without a table lookup: index 8 gives 0x0108.
    return HGDIOBJ(uint16_t(HANDLE_BASE + index));
}

GdiCounts countLive() {
    return {contexts().live(), objects().live() - STOCK_COUNT};
}

PixelRect intersect(PixelRect a, PixelRect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool isEmpty(PixelRect rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

uint32_t nearestMonochrome(uint32_t pixel) {
    // Plain sum of the channels: half of 3 x 255 or more is white.
    const uint32_t sum = (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF);
    // Half of 765 is 382.5, hence 383: grey 0x808080 sums to 384 and turns white, 0x7F7F7F to 381
    // and turns black.
    return sum >= 383 ? 0x00FFFFFF : 0x00000000;
}

uint32_t Canvas::store(uint32_t pixel) const {
    return monochrome ? nearestMonochrome(pixel) : pixel & 0x00FFFFFF;
}

void fillPixels(const Canvas& canvas, PixelRect area, uint32_t pixel) {
    const PixelRect cut = intersect(area, canvas.clip);
    // Must come before the loop, as an inverted width would give std::fill an end before its
    // start.
    if (isEmpty(cut)) {
        return;
    }
    const uint32_t stored = canvas.store(pixel);
    for (int y = cut.top; y < cut.bottom; ++y) {
        uint32_t* row = &canvas.surface->at(cut.left, y);
        std::fill(row, row + (cut.right - cut.left), stored);
    }
}

} // namespace win16::gdi
