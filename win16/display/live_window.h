// The live window: the screen shown in a real window (SDL2), with real time and input from it.
#pragma once

#include <string>

namespace win16 {

struct LiveWindowOptions {
    int scale = 0;    // [window pixels a screen pixel]; 0: 2 on a display twice the screen's size
    bool beep = true; // MessageBeep sounds (where there is an audio device)
    // Only the dialogs (the shown dialog and message boxes) in a window of their own size,
    // hidden while there is none, instead of the whole screen.
    bool dialogAlone = false;
    // An X11 window the live window belongs to (0: none): it is marked transient for it (kept
    // above it by the window manager), opens centred over it and closes when it is destroyed.
    unsigned long transientFor = 0;
};

// Starts SDL video and opens a window of the screen's size (or the dialogs') times a whole
// factor that fits the display, titled
// `title`. From then on the window shows the screen as it is drawn, enlarged nearest-neighbour,
// and time and input come from it: the tick count from a monotonic clock, the mouse (mapped
// back to screen pixels) and the keys from the window's events. Resized by hand, it keeps to
// whole factors. "" on success, else the reason (no display named, SDL could not start, a
// window is already open).
std::string openLiveWindow(const std::string& title, const LiveWindowOptions& options = {});

// What the last openLiveWindow changed from what was asked, as a warning to show ("" for
// nothing): a scale that would make the window larger than the display is reduced.
std::string liveWindowNotice();

// Closes the window; the still input source and no draw listener are back.
void closeLiveWindow();

// The window was closed from outside (its close box, the window manager, Ctrl-C). Once
// closed, every modal dialog that waits for input gets WM_CLOSE, which a dialog takes as
// Cancel; a dialog still waiting after that ends the wait with "the live window was closed".
bool liveWindowClosed();

} // namespace win16
