// The live window: the screen shown in a real window (SDL2), with real time and input from it.
#pragma once

#include <string>

namespace win16 {

struct LiveWindowOptions {
    int scale = 0;    // [window pixels a screen pixel]; 0: 2 on a display twice the screen's size
    bool beep = true; // MessageBeep sounds (where there is an audio device)
};

// Starts SDL video and opens a window of the screen's size times a whole factor, titled
// `title`. From then on the window shows the screen as it is drawn, enlarged nearest-neighbour,
// and time and input come from it: the tick count from a monotonic clock, the mouse (mapped
// back to screen pixels) and the keys from the window's events. Resized by hand, it keeps to
// whole factors. "" on success, else the reason (no display named, SDL could not start, a
// window is already open).
std::string openLiveWindow(const std::string& title, const LiveWindowOptions& options = {});

// Closes the window; the still input source and no draw listener are back.
void closeLiveWindow();

// The window was closed from outside (its close box, the window manager, Ctrl-C). Once
// closed, every modal dialog that waits for input gets WM_CLOSE, which a dialog takes as
// Cancel; a dialog still waiting after that ends the wait with "the live window was closed".
bool liveWindowClosed();

} // namespace win16
