// The live window's whole-factor scale: choosing it, keeping it whole, pointer positions mapped
// back, and the nearest-neighbour enlargement of the screen.
#pragma once

#include "win16/gdi/surface.h"

#include <cstdint>

namespace win16 {

// The factor a window starts at: 2 on a display at least twice the screen's size both ways,
// else 1 [window pixels a screen pixel].
int fittingScale(int screenWidth, int screenHeight, int displayWidth, int displayHeight);

// The largest factor at which the whole screen fits the display (at least 1).
int largestScale(int screenWidth, int screenHeight, int displayWidth, int displayHeight);

// The factor a window resized by hand to `asked` is brought to: the largest whole one at which
// the shown part (`view`) fits inside the asked size and the display alike, so the window
// never grows past what was asked or what the display holds (at least 1). A display of size 0
// is not known and bounds nothing.
int resizedScale(int askedWidth, int askedHeight, int viewWidth, int viewHeight, int displayWidth,
                 int displayHeight);

// A window coordinate as a screen coordinate: rounded down, so the pixels left of (or above)
// the window's edge map below 0 as they should.
int toScreenCoordinate(int windowCoordinate, int scale);

// `frame` enlarged `scale` times, nearest neighbour, into `target` (0x00RRGGBB, `pitch` pixels a
// row), clipped to `width` x `height`.
void enlarge(const Surface& frame, int scale, uint32_t* target, int pitch, int width, int height);

} // namespace win16
