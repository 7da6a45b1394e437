// The 8-bit view of an image that the module maps: the high bytes of 16-bit planes.
#include "core/module_view.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

// The high bytes of rows [top, bottom) of 16-bit `from`, into 8-bit `to`.
void copyHighBytes(const PixelView& from, const PixelView& to, int32_t top, int32_t bottom) {
    const size_t samples = to.stride;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* in = from.pixels + size_t(row) * from.stride;
        uint8_t* out = to.pixels + size_t(row) * to.stride;
        for (size_t k = 0; k < samples; ++k) {
            uint16_t value;
            std::memcpy(&value, in + 2 * k, 2);
            out[k] = uint8_t(value >> 8);
        }
    }
}

} // namespace

void makeModuleView(const PixelView& source, const PixelView& dest, bool deep, TileWorkers& workers,
                    ModuleView& view) {
    view.source = source;
    view.dest = dest;
    if (!deep) {
        return;
    }
    view.source.bytesPerSample = 1;
    if (source.bytesPerSample == 2) {
        view.source.stride = size_t(source.width) * size_t(source.planes);
        view.sourceBytes = allocatePixels(view.source.byteCount());
        view.source.pixels = view.sourceBytes.get();
        constexpr int32_t BAND = 64; // [rows]
        for (int32_t top = 0; top < source.height; top += BAND) {
            const int32_t bottom = std::min(source.height, top + BAND);
            workers.run([&source, &view, top, bottom](int) {
                copyHighBytes(source, view.source, top, bottom);
            });
        }
        workers.drain();
    }
    // Untouched pages of a fresh mapping cost no memory.
    view.dest = view.source;
    view.destBytes = allocatePixels(view.dest.byteCount());
    view.dest.pixels = view.destBytes.get();
}

} // namespace core
