// Where a dialog runs: in the live window on the user's display, or headless from a script;
// the screen it runs on, and its beeps.
#pragma once

#include "core/expected.h"

#include <string>

namespace core {

enum class DisplayMode { automatic, live, headless };

// The screen the dialog runs on, the live window's look and its beeps.
struct DisplayOptions {
    int screenWidth = 640; // the virtual screen [pixels]: 640 x 480, 800 x 600 or 1024 x 768
    int screenHeight = 480;
    int scale = 0;           // of the live window; 0: 2 on a display twice the screen's size
    bool beep = true;        // the live window sounds MessageBeep
    bool printBeeps = false; // "beeps: N" on stderr when the dialog's display closes
    // The live window shows only the dialogs, in a window of their size, not the whole screen.
    bool dialogAlone = false;
    unsigned long transientFor = 0; // an X11 window the live window belongs to (a host's)
    std::string title;              // of the live window; "" for "Zedova"
};

// The screen from "WxH", one of 640x480, 800x600 and 1024x768, and the live window's factor
// from "1" to "8"; otherwise a value error about "screen" or "scale", the value untouched.
Expected<void> setScreenSize(const std::string& value, DisplayOptions& options);
Expected<void> setScale(const std::string& value, DisplayOptions& options);

// Chooses for a dialog, and opens the live window when it is chosen: a script always runs
// headless; otherwise the live window when a display is there (or `mode` is live), and without
// one the dialog cannot run. Gives whether the live window was chosen. Its usage errors: a live
// window asked for with a script, or a headless one without (about "live", "headless"); no
// display for the live window asked for (about "live": what is missing); no display otherwise
// ("`asker` needs a display, but ...", `asker` the host's name for what needs it). Before
// either, the screen takes the options' size (so call it before any window is made).
Expected<bool> openDialogDisplay(DisplayMode mode, bool scripted, const std::string& asker,
                                 const DisplayOptions& options = {});
// Closes the live window if it is open; prints the beeps if asked.
void closeDialogDisplay();
// Closes the live window, if it is open, on leaving the scope.
struct DialogDisplayCloser {
    ~DialogDisplayCloser() { closeDialogDisplay(); }
};

} // namespace core
