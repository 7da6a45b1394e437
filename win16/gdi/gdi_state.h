// Inside GDI: the tables of contexts and objects, and how a context resolves to pixels.
#pragma once

#include "win16/gdi/device_target.h"
#include "win16/gdi/types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace win16::gdi {

enum class ObjectKind { bitmap, brush, pen };

struct GdiObject {
    ObjectKind kind = ObjectKind::brush;
    bool stock = false;
    bool contextOwned = false; // a memory context's own first bitmap, deleted with it
    int selections = 0;        // contexts holding it; a selected object is not deleted
    // Brushes and pens: a solid colour [0x00RRGGBB], or nothing drawn when hollow.
    bool hollow = false;
    uint32_t pixel = 0;
    // Bitmaps: monochrome ones hold only 0x000000 and 0x00FFFFFF.
    Surface surface;
    bool monochrome = false;
};

enum class ContextKind { window, memory };

struct DeviceContext {
    ContextKind kind = ContextKind::window;
    HWND window{};
    DeviceTarget target; // window and screen contexts
    HGDIOBJ bitmap{};    // memory contexts
    HGDIOBJ defaultBitmap{};
    HGDIOBJ brush{};
    HGDIOBJ pen{};
    int penX = 0;
    int penY = 0;
    COLORREF textColour = COLOUR_BLACK;
    COLORREF backColour = COLOUR_WHITE;
    int backMode = 2; // OPAQUE
};

// Handles are table positions plus a base, so that a small integer (a system colour index
// used as a brush, say) is never a live handle.
constexpr uint16_t HANDLE_BASE = 0x0100;

constexpr size_t TABLE_LIMIT = 0x10000 - HANDLE_BASE;

// Slots are reused after removal (the last freed first), as 16-bit handles must be. Records
// sit in their own allocations so that a pointer to one survives the table growing.
template <class Record>
struct Table {
    std::vector<std::unique_ptr<Record>> slots;
    std::vector<size_t> freeSlots;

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
            return 0;
        }
        slots[index] = std::make_unique<Record>(std::move(record));
        return uint16_t(HANDLE_BASE + index);
    }
    void remove(uint16_t handle) {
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

// All of GDI's state, owned by the platform (win16/platform.h): the two tables (the stock
// objects in the first object slots from the start), the desktop's pixels and the listener.
// A run that opens no window never makes the desktop's pixels.
struct GdiState {
    Table<DeviceContext> contexts;
    Table<GdiObject> objects;
    std::optional<Surface> desktop;      // made at its first use (1.2 MB of pixels)
    DrawListener drawListener = nullptr; // device_contexts.cpp

    GdiState();
};

// The installed platform's GDI part (defined with the platform, win16/platform.cpp); hidden,
// called only inside the library.
[[gnu::visibility("hidden")]] GdiState& gdiState();

DeviceContext* findContext(HDC context);
HDC addContext(const DeviceContext& record); // null handle when full
void removeContext(HDC context);

GdiObject* findObject(HGDIOBJ object);
HGDIOBJ addObject(GdiObject record); // null handle when full
void removeObject(HGDIOBJ object);
HGDIOBJ stockObject(int index); // null handle for an index that is none

GdiCounts countLive();

// What a context draws on: pixels, where logical (0, 0) lies, and the visible area in
// surface pixels (already cut to the surface).
struct Canvas {
    Surface* surface = nullptr;
    int originX = 0;
    int originY = 0;
    PixelRect clip;
    bool monochrome = false;
    HWND window{};
    bool notifies = false; // a window or screen context: tell the draw listener

    bool visible(int sx, int sy) const {
        return sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom;
    }
    // Colour as stored on this canvas: monochrome canvases keep the nearer of black and white.
    uint32_t store(uint32_t pixel) const;
};
std::optional<Canvas> canvasOf(HDC context);
void notifyDrawn(const Canvas& canvas);

PixelRect intersect(PixelRect a, PixelRect b);
bool isEmpty(PixelRect rect);
uint32_t nearestMonochrome(uint32_t pixel);

// Fills surface pixels of `area` (cut to the canvas's clip) with one colour.
void fillPixels(const Canvas& canvas, PixelRect area, uint32_t pixel);

} // namespace win16::gdi
