// Where a dialog runs: in the live window on the user's display, or headless from a script.
#pragma once

#include <string>

namespace canvas {

enum class DisplayMode { automatic, live, headless }; // --live, --headless

// Chooses for a dialog, and opens the live window when it is chosen: a script always runs
// headless; otherwise the live window when a display is there (or --live), and without one
// the dialog cannot run. "" with `*live` telling which, else why the dialog cannot run, with
// `asker` ("--dialog", "about") named as what needs the display.
std::string openDialogDisplay(DisplayMode mode, bool scripted, bool* live,
                              const std::string& asker);
// Closes the live window if it is open.
void closeDialogDisplay();
// Closes the live window, if it is open, on leaving the scope.
struct DialogDisplayCloser {
    ~DialogDisplayCloser() { closeDialogDisplay(); }
};

} // namespace canvas
