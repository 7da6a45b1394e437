// The live window's whole-factor scale: choosing it, keeping it whole, pointer positions mapped
// back, and the nearest-neighbour enlargement of the screen.
#include "win16/display/live_scale.h"

#include <algorithm>

namespace win16 {

int fittingScale(int screenWidth, int screenHeight, int displayWidth, int displayHeight) {
    return displayWidth >= 2 * screenWidth && displayHeight >= 2 * screenHeight ? 2 : 1;
}

int largestScale(int screenWidth, int screenHeight, int displayWidth, int displayHeight) {
    // A view without a size would divide by zero below.
    if (screenWidth <= 0 || screenHeight <= 0) {
        return 1;
    }
    // The tighter side decides: 640x480 within 2000x1000 gives min(3, 2) = 2. Space smaller than
    // the screen divides to 0, raised to 1.
    return std::max(1, std::min(displayWidth / screenWidth, displayHeight / screenHeight));
}

int resizedScale(int askedWidth, int askedHeight, int viewWidth, int viewHeight, int displayWidth,
                 int displayHeight) {
    // The asked size takes the display's place in this call.
    int scale = largestScale(viewWidth, viewHeight, askedWidth, askedHeight);
    if (displayWidth > 0 && displayHeight > 0) {
        scale = std::min(scale, largestScale(viewWidth, viewHeight, displayWidth, displayHeight));
    }
    return scale;
}

int toScreenCoordinate(int windowCoordinate, int scale) {
    if (scale <= 1) {
        return windowCoordinate;
    }
    // Division truncates toward zero, so negatives are rounded away from it first: at scale 2, -1
    // gives -(2 / 2) = -1, where plain division gives 0.
    return windowCoordinate >= 0 ? windowCoordinate / scale
                                 : -((-windowCoordinate + scale - 1) / scale);
}

void enlarge(const Surface& frame, int scale, uint32_t* target, int pitch, int width, int height) {
    scale = std::max(scale, 1);
    // Bounded by the enlarged frame too, so the reads below stay inside its pixels.
    width = std::min(width, frame.width * scale);
    height = std::min(height, frame.height * scale);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = frame.pixels.data() + size_t(y / scale) * size_t(frame.width);
        uint32_t* row = target + size_t(y) * size_t(pitch);
        // Row 0 never comes here, so `row - pitch` stays within the target.
        if (y % scale != 0) { // a repeated row: the one above, already enlarged
            std::copy(row - pitch, row - pitch + width, row);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // At scale 2, columns 0 and 1 both read source pixel 0.
            row[x] = source[x / scale];
        }
    }
}

} // namespace win16
