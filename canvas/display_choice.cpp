// Choosing between the live window and a headless run for a dialog.
#include "canvas/display_choice.h"

#include "win16/display/live_window.h"

namespace canvas {

namespace {
// Settles whether a dialog runs from a script or in the live window; a script is looked at first,
// and the live window is opened only when there is none.
constexpr const char* LIVE_TITLE = "Zedova";
constexpr const char* USE_A_SCRIPT = "; give --script FILE to run it headless";
} // namespace

std::string openDialogDisplay(DisplayMode mode, bool scripted, bool* live,
                              const std::string& asker) {
    *live = false;
    if (scripted) {
        // Automatic and headless both succeed here with `*live` still false, and no window is
        // opened.
        return mode == DisplayMode::live
                   ? "--live does not go with --script: a script runs the dialog headless"
                   : "";
    }
    if (mode == DisplayMode::headless) {
        return "--headless needs --script FILE: only a script can answer a headless dialog";
    }
    std::string problem = win16::openLiveWindow(LIVE_TITLE);
    if (!problem.empty()) {
        // An explicit --live gets the plain reason, while the automatic choice names what needed
        // the display and suggests a script.
        return mode == DisplayMode::live
                   ? "--live: " + problem
                   : asker + " needs a display, but " + problem + USE_A_SCRIPT;
    }
    *live = true;
    return "";
}

void closeDialogDisplay() {
    win16::closeLiveWindow();
}

} // namespace canvas
