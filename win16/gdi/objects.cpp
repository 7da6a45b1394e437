// Selecting objects into contexts and deleting them.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

// Puts `object` in the context's slot for its kind and returns the handle it replaces, so that the
// caller can select it back later. A null handle means an unknown context or object, or a refused
// bitmap.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
    DeviceContext* record = findContext(context);
    GdiObject* chosen = findObject(object);
    if (record == nullptr || chosen == nullptr) {
        return HGDIOBJ{};
    }
    HGDIOBJ* slot = nullptr;
    switch (chosen->kind) {
    case ObjectKind::brush:
        slot = &record->brush;
        break;
    case ObjectKind::pen:
        slot = &record->pen;
        break;
    case ObjectKind::bitmap:
        // A bitmap is drawn on through one memory context at a time.
        if (record->kind != ContextKind::memory ||
            (chosen->selections > 0 && record->bitmap != object)) {
            return HGDIOBJ{};
        }
        slot = &record->bitmap;
        break;
    }
    const HGDIOBJ previous = *slot;
    // Reselecting the current object leaves the counts alone; otherwise one count moves from the
    // old object to the new.
    if (previous != object) {
        findObject(previous)->selections--;
        chosen->selections++;
        *slot = object;
    }
    return previous;
}

bool DeleteObject(HGDIOBJ object) {
    GdiObject* record = findObject(object);
    if (record == nullptr) {
        return false;
    }
    if (record->stock) {
        return true;
    }
    // Contexts keep bare handles, and SelectObject dereferences the one it replaces, so an object
    // still held must stay in the table.
    if (record->selections > 0 || record->contextOwned) {
        return false;
    }
    removeObject(object);
    return true;
}

} // namespace win16
