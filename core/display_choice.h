// Where a dialog runs: in the live window on the user's display, or headless from a script;
// the screen it runs on, and its beeps.
#pragma once

#include <string>

namespace core {

enum class DisplayMode { automatic, live, headless }; // --live, --headless

// --screen WxH, --scale N, --dialog-alone, --no-beep, --beeps.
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

// The options above, for a command's parser: whether `name` is one, and whether it takes a
// value; then sets it from the value, returning "" or what is wrong with it.
bool isDisplayOption(const std::string& name, bool* takesValue);
std::string setDisplayOption(const std::string& name, const std::string& value,
                             DisplayOptions& options);

// Chooses for a dialog, and opens the live window when it is chosen: a script always runs
// headless; otherwise the live window when a display is there (or --live), and without one
// the dialog cannot run. "" with `*live` telling which, else why the dialog cannot run, with
// `asker` ("--dialog", "about") named as what needs the display. Before either, the screen
// takes the options' size (so call it before any window is made).
std::string openDialogDisplay(DisplayMode mode, bool scripted, bool* live, const std::string& asker,
                              const DisplayOptions& options = {});
// Closes the live window if it is open; prints the beeps if asked.
void closeDialogDisplay();
// Closes the live window, if it is open, on leaving the scope.
struct DialogDisplayCloser {
    ~DialogDisplayCloser() { closeDialogDisplay(); }
};

} // namespace core
