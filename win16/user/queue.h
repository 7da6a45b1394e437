// Inside the window manager: what the input side puts into the queue, and the paint search.
#pragma once

#include "win16/gdi/device_target.h"
#include "win16/user/types.h"

#include <bitset>

namespace win16 {

struct Window;

using KeySnapshot = std::bitset<256>; // keys down when an input message was made

// A mouse or key message whose target is chosen when it is taken from the queue. For mouse
// messages `wParam` is filled in then too (MK_ flags from `keys`).
void queueInput(uint16_t message, uint16_t virtualKey, POINT screen, const KeySnapshot& keys);
// A message that is to be taken next (TranslateMessage's characters).
void postInFront(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
// The keys down as of the last input message taken (GetKeyState).
const KeySnapshot& messageKeys();
// The first shown window, parents before children, that is to be painted (its frame is
// drawn on the way); null when none. `filter` null: any window.
HWND windowToPaint(HWND filter);
// Where a window's drawing lands: its client area (or the whole window) on its top-level
// window's surface, clipped by every parent.
DeviceTarget targetFor(Window& window, bool wholeWindow);
// Tells the screen's listener that a top-level window has left the screen.
void windowLeftScreen();
// Draws the frame of a window whose non-client area is to be drawn again.
void drawFrame(Window& window);

} // namespace win16
