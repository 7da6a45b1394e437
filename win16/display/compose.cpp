// Composing the screen: the desktop with the top-level windows' surfaces over it, in z-order.
#include "win16/display/screen.h"

#include "win16/gdi/device_target.h"

#include <algorithm>

namespace win16 {

// Starts from the desktop and copies each layer's pixels over it in list order, so a later layer
// covers an earlier one. Layers without a surface are skipped.
Surface composeScreen(const std::vector<ScreenLayer>& bottomToTop) {
    Surface screen = desktopSurface();
    for (const ScreenLayer& layer : bottomToTop) {
        if (layer.surface == nullptr) {
            continue;
        }
        const Surface& from = *layer.surface;
        // Clips to the screen: a layer at x -10 is read from its column 10 on, and one wholly
        // outside leaves an empty range.
        const int left = std::max(layer.x, 0);
        const int top = std::max(layer.y, 0);
        const int right = std::min(layer.x + from.width, screen.width);
        const int bottom = std::min(layer.y + from.height, screen.height);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                screen.at(x, y) = from.at(x - layer.x, y - layer.y);
            }
        }
    }
    return screen;
}

} // namespace win16
