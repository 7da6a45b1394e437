// Window routines the dialogs share: centring, mapping rectangles, control places, the queue.
#pragma once

#include "win16/user/types.h"

#include <cstdint>

namespace zedova {

constexpr uint16_t CENTRE_HORIZONTAL = 0x01;
constexpr uint16_t CENTRE_VERTICAL = 0x02;
constexpr uint16_t CENTRE_UPPER_THIRD = 0x10; // with CENTRE_VERTICAL: at a third, not half

// Centres `window` over its parent (a dialog's owner) or else the desktop, pulled back where
// its right or bottom edge would pass the screen's.
void centreWindow(win16::HWND window, uint16_t flags);

// From fromWindow's client coordinates to toWindow's; a null or invalid handle stands for the
// screen, so both null leave the rectangle as it is.
void mapRectBetweenWindows(win16::RECT* rectangle, win16::HWND fromWindow, win16::HWND toWindow);

// The control's window rectangle in the dialog's client coordinates.
void getControlRect(win16::HWND dialog, int16_t id, win16::RECT* rectangle);

// Dispatches every queued message, bypassing the dialog manager's keyboard interface.
void pumpMessages();

} // namespace zedova
