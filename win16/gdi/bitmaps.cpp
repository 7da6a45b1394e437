// Bitmaps: surfaces made compatible with a context, colour or monochrome.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

namespace {

// 16-bit coordinates bound a side; the area bound keeps one bitmap under 256 MB.
constexpr int LARGEST_SIDE = 32767;
constexpr int64_t LARGEST_AREA = int64_t(64) << 20;

} // namespace

HBITMAP CreateCompatibleBitmap(HDC like, int width, int height) {
    const DeviceContext* context = findContext(like);
    if (context == nullptr || width < 0 || height < 0 || width > LARGEST_SIDE ||
        height > LARGEST_SIDE || int64_t(width) * height > LARGEST_AREA) {
        return HGDIOBJ{};
    }
    GdiObject bitmap;
    bitmap.kind = ObjectKind::bitmap;
    if (width == 0 || height == 0) {
        bitmap.surface = Surface(1, 1, 0x00000000);
        bitmap.monochrome = true;
    } else {
        bitmap.surface = Surface(width, height, 0x00000000);
        bitmap.monochrome =
            context->kind == ContextKind::memory && findObject(context->bitmap)->monochrome;
    }
    return addObject(std::move(bitmap));
}

} // namespace win16
