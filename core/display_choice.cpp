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
constexpr const char* USE_A_SCRIPT = "; give --script FILE to run it headless";
constexpr int LARGEST_SCALE = 8;

// The beeps before the dialog's display opened, and whether to print them at its close.
int beepsBefore = 0;
bool printBeeps = false;
} // namespace

bool isDisplayOption(const std::string& name, bool* takesValue) {
    *takesValue = name == "--screen" || name == "--scale";
    return *takesValue || name == "--no-beep" || name == "--beeps" || name == "--dialog-alone";
}

std::string setDisplayOption(const std::string& name, const std::string& value,
                             DisplayOptions& options) {
    if (name == "--screen") {
        for (auto [width, height] : {std::pair{640, 480}, {800, 600}, {1024, 768}}) {
            if (value == std::to_string(width) + "x" + std::to_string(height)) {
                options.screenWidth = width;
                options.screenHeight = height;
                return "";
            }
        }
        return "--screen: '" + value + "' is not one of 640x480, 800x600, 1024x768";
    }
    if (name == "--scale") {
        if (value.size() != 1 || value[0] < '1' || value[0] > '0' + LARGEST_SCALE) {
            return "--scale: '" + value + "' is not a whole number from 1 to " +
                   std::to_string(LARGEST_SCALE);
        }
        options.scale = value[0] - '0';
        return "";
    }
    if (name == "--no-beep") {
        options.beep = false;
    } else if (name == "--beeps") {
        options.printBeeps = true;
    } else if (name == "--dialog-alone") {
        options.dialogAlone = true;
    }
    return "";
}

std::string openDialogDisplay(DisplayMode mode, bool scripted, bool* live, const std::string& asker,
                              const DisplayOptions& options) {
    *live = false;
    if (scripted) {
        if (mode == DisplayMode::live) {
            return "--live does not go with --script: a script runs the dialog headless";
        }
    } else if (mode == DisplayMode::headless) {
        return "--headless needs --script FILE: only a script can answer a headless dialog";
    }
    if (win16::GetSystemMetrics(win16::SM_CXSCREEN) != options.screenWidth ||
        win16::GetSystemMetrics(win16::SM_CYSCREEN) != options.screenHeight) {
        win16::setScreenSize(options.screenWidth, options.screenHeight);
    }
    beepsBefore = win16::beepCount();
    printBeeps = options.printBeeps;
    if (scripted) {
        return "";
    }
    const std::string title = options.title.empty() ? LIVE_TITLE : options.title;
    std::string problem = win16::openLiveWindow(
        title, {options.scale, options.beep, options.dialogAlone, options.transientFor});
    if (!problem.empty()) {
        return mode == DisplayMode::live
                   ? "--live: " + problem
                   : asker + " needs a display, but " + problem + USE_A_SCRIPT;
    }
    *live = true;
    if (const std::string notice = win16::liveWindowNotice(); !notice.empty()) {
        std::fprintf(stderr, "zedova: warning: --scale: %s\n", notice.c_str());
    }
    return "";
}

void closeDialogDisplay() {
    win16::closeLiveWindow();
    if (printBeeps) {
        std::fprintf(stderr, "beeps: %d\n", win16::beepCount() - beepsBefore);
        printBeeps = false;
    }
}

} // namespace core
