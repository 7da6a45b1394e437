// Choosing between the live window and a headless run for a dialog, with its screen and beeps.
#include "core/display_choice.h"

#include "win16/display/live_window.h"
#include "win16/user/constants.h"
#include "win16/user/input.h"
#include "win16/user/window.h"

#include <cstdio>
#include <utility>

namespace core {

namespace {
constexpr const char* LIVE_TITLE = "Zedova";
// Must stay a single digit: setScale() accepts exactly one character and compares it with '0' +
// LARGEST_SCALE.
constexpr int LARGEST_SCALE = 8;

// The beeps before the dialog's display opened, and whether to print them at its close.
int beepsBefore = 0;
bool printBeeps = false;
} // namespace

Expected<void> setScreenSize(const std::string& value, DisplayOptions& options) {
    // The whole text must match, so "640X480" or "640x480 " is refused. Width and height are
    // written together, and only after a match.
    for (auto [width, height] : {std::pair{640, 480}, {800, 600}, {1024, 768}}) {
        if (value == std::to_string(width) + "x" + std::to_string(height)) {
            options.screenWidth = width;
            options.screenHeight = height;
            return {};
        }
    }
    return makeError(ErrorKind::value, "'" + value + "' is not one of 640x480, 800x600, 1024x768",
                     "screen");
}

Expected<void> setScale(const std::string& value, DisplayOptions& options) {
    // The length is tested first, so value[0] is read only from a text of one character. With a
    // largest scale of 8 the digits '1' to '8' pass, and '3' - '0' gives 3; "0", "10" and "" are
    // errors, so the automatic scale 0 cannot be set here.
    if (value.size() != 1 || value[0] < '1' || value[0] > '0' + LARGEST_SCALE) {
        return makeError(ErrorKind::value,
                         "'" + value + "' is not a whole number from 1 to " +
                             std::to_string(LARGEST_SCALE),
                         "scale");
    }
    options.scale = value[0] - '0';
    return {};
}

Expected<bool> openDialogDisplay(DisplayMode mode, bool scripted, const std::string& asker,
                                 const DisplayOptions& options) {
    // Both contradictory requests are refused before the screen size or the beep settings change.
    if (scripted) {
        if (mode == DisplayMode::live) {
            return makeError(ErrorKind::usage,
                             "does not go with a script: a script runs the dialog headless",
                             "live");
        }
    } else if (mode == DisplayMode::headless) {
        return makeError(ErrorKind::usage,
                         "needs a script: only a script can answer a headless dialog", "headless");
    }
    // The screen is resized only when its size differs, and for scripted and live runs alike,
    // because the windows made later take their measures from it.
    if (win16::GetSystemMetrics(win16::SM_CXSCREEN) != options.screenWidth ||
        win16::GetSystemMetrics(win16::SM_CYSCREEN) != options.screenHeight) {
        win16::setScreenSize(options.screenWidth, options.screenHeight);
    }
    // The platform's beep count runs on from one dialog to the next, so the count at opening is
    // kept and subtracted at closing: 5 before and 8 at the end print "beeps: 3".
    beepsBefore = win16::beepCount();
    printBeeps = options.printBeeps;
    // False is a success here: the dialog runs headless and no window is opened.
    if (scripted) {
        return false;
    }
    const std::string title = options.title.empty() ? LIVE_TITLE : options.title;
    std::string problem = win16::openLiveWindow(
        title, {options.scale, options.beep, options.dialogAlone, options.transientFor});
    if (!problem.empty()) {
        // The same failure is worded by who asked for the window: an explicit live mode is blamed
        // on "live", while in automatic mode the sentence names what needed the display.
        return mode == DisplayMode::live
                   ? makeError(ErrorKind::usage, problem, "live")
                   : makeError(ErrorKind::usage, asker + " needs a display, but " + problem);
    }
    return true;
}

void closeDialogDisplay() {
    win16::closeLiveWindow();
    if (printBeeps) {
        std::fprintf(stderr, "beeps: %d\n", win16::beepCount() - beepsBefore);
        // Cleared so that a second close, such as one from a destructor after an explicit one,
        // does not print the count again.
        printBeeps = false;
    }
}

} // namespace core
