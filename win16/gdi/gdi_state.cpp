// The tables of device contexts and GDI objects, and the stock objects.
#include "win16/gdi/gdi_state.h"

#include "win16/gdi/gdi.h"

#include <algorithm>
#include <array>
#include <memory>

namespace win16::gdi {

namespace {

// Owns the device contexts and GDI objects behind 16-bit handles, and holds the pixel helpers that
// drawing shares. A handle is HANDLE_BASE plus a slot index, and this limit keeps the sum within
// 16 bits. Two tables, each made on first use, serve the find, add and remove functions; the
// object table is filled with the stock objects before anything else can enter it. fillPixels is
// where an area is clipped, converted to the canvas's format and written.
constexpr size_t TABLE_LIMIT = 0x10000 - HANDLE_BASE;

// Slots are reused after removal (the last freed first), as 16-bit handles must be. Records
// sit in their own allocations so that a pointer to one survives the table growing.
template <class Record>
struct Table {
    // An empty pointer marks a freed slot. The vector never shrinks, so the handles of other
    // records stay valid.
    std::vector<std::unique_ptr<Record>> slots;
    std::vector<size_t> freeSlots;

    // Gives null for a handle below the base, past the end or already removed. Once a slot is
    // reused, an old handle finds the new record.
    Record* find(uint16_t handle) {
        if (handle < HANDLE_BASE || size_t(handle - HANDLE_BASE) >= slots.size()) {
            return nullptr;
        }
        return slots[handle - HANDLE_BASE].get();
    }
    uint16_t add(Record record) {
        size_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else if (slots.size() < TABLE_LIMIT) {
            index = slots.size();
            slots.emplace_back();
        } else {
            // The table is full; 0 becomes the null handle in addContext and addObject.
            return 0;
        }
        slots[index] = std::make_unique<Record>(std::move(record));
        return uint16_t(HANDLE_BASE + index);
    }
    void remove(uint16_t handle) {
        // Guards against removing twice: a slot listed as free two times would be given to two
        // records, the second destroying the first.
        if (find(handle) != nullptr) {
            slots[handle - HANDLE_BASE].reset();
            freeSlots.push_back(handle - HANDLE_BASE);
        }
    }
    int live() const {
        int count = 0;
        for (auto& slot : slots) {
            count += slot ? 1 : 0;
        }
        return count;
    }
};

Table<DeviceContext>& contexts() {
    static Table<DeviceContext> table;
    return table;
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

GdiObject hollow(ObjectKind kind) {
    GdiObject object = solid(kind, 0);
    object.hollow = true;
    return object;
}

Table<GdiObject>& objects() {
    static Table<GdiObject> table = [] {
        Table<GdiObject> made;
        // The order must match the stock indices in gdi.h, since stockObject computes handles from
        // them: BLACK_PEN is 7 and so must be the eighth entry.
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
        for (const GdiObject& object : stock) {
            made.add(object);
        }
        return made;
    }();
    return table;
}

} // namespace

// The pointer stays good while other contexts are added, but not after this one is removed.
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
void removeObject(HGDIOBJ object) {
    objects().remove(handleValue(object));
}

HGDIOBJ stockObject(int index) {
    if (index < 0 || index >= STOCK_COUNT) {
        return HGDIOBJ{};
    }
    // Without this call the handle could be returned before the slot behind it exists.
    objects(); // made on first use
    return HGDIOBJ(uint16_t(HANDLE_BASE + index));
}

GdiCounts countLive() {
    // Subtracting a fixed number relies on the stock objects never being removed.
    return {contexts().live(), objects().live() - STOCK_COUNT};
}

// Rectangles that do not meet give an inverted result, such as left 10 and right 5. Further cuts
// keep it inverted, and isEmpty recognises it.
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
    // The full sum is 765, so white starts just above half: 0x808080 sums to 384 and becomes
    // white, 0x7F7F7F sums to 381 and becomes black.
    return sum >= 383 ? 0x00FFFFFF : 0x00000000;
}

uint32_t Canvas::store(uint32_t pixel) const {
    return monochrome ? nearestMonochrome(pixel) : pixel & 0x00FFFFFF;
}

void fillPixels(const Canvas& canvas, PixelRect area, uint32_t pixel) {
    const PixelRect cut = intersect(area, canvas.clip);
    // Must come before the loop's row arithmetic, because an area with right below left would give
    // std::fill an end before its start.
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
