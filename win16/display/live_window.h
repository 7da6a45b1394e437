// The live window: the screen shown in a real window (SDL2), with real time and input from it.
#pragma once

#include <string>

namespace win16 {

// A display is named: DISPLAY or WAYLAND_DISPLAY is set (SDL may still fail to reach it).
bool displayNamed();

// Starts SDL video and opens a window of the screen's size titled `title`. From then on the
// window shows the screen as it is drawn, and time and input come from it: the tick count
// from a monotonic clock, the mouse and the keys from the window's events. "" on success,
// else the reason (no display named, SDL could not start, a window is already open).
std::string openLiveWindow(const std::string& title);

// Closes the window; the still input source and no draw listener are back.
void closeLiveWindow();

// The window is open / was closed from outside (its close box, the window manager, Ctrl-C).
// Once closed, every modal dialog that waits for input gets WM_CLOSE, which a dialog takes
// as Cancel; a dialog still waiting after that ends the wait with "the live window was closed".
bool liveWindowOpen();
bool liveWindowClosed();

} // namespace win16
