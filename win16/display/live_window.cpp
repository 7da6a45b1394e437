// Opening and closing the live window, and the input source that reads its events; the calls
// this library gives the platform library (live_entries.h).
#include "win16/display/live_entries.h"
#include "win16/display/live_scale.h"
#include "win16/display/live_state.h"
#include "win16/gdi/device_target.h"
#include "win16/user/caret.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace win16 {

namespace {

// How long one blocking wait for an event lasts before the wait is looked at again [ms].
constexpr int WAIT_SLICE = 100;

// One delivery at a time (LiveState::taking).
bool take(const SDL_Event& event) {
    liveState().taking = true;
    bool delivered = takeEvent(event);
    liveState().taking = false;
    return delivered;
}

// Takes every pending event; true when one of them was input.
bool takePendingEvents() {
    bool delivered = false;
    SDL_Event event;
    while (!liveState().taking && liveState().window != nullptr && SDL_PollEvent(&event) == 1) {
        delivered = take(event) || delivered;
    }
    return delivered;
}

// After a close request: WM_CLOSE to the innermost modal dialog, once. A dialog that is
// still waiting after its WM_CLOSE, or a wait with no dialog at all, ends the input.
bool closeWaitingDialog() {
    LiveState& s = liveState();
    HWND dialog = activeDialog();
    if (dialog == HWND{} || dialog == s.closedDialog) {
        return false;
    }
    s.closedDialog = dialog;
    PostMessage(dialog, WM_CLOSE, 0, 0);
    return true;
}

class LiveInput final : public InputSource {
  public:
    // Every poll reads the window's events, so a loop that neither yields nor dispatches
    // (a slider's drag) still sees the pointer move and the button come up.
    uint32_t poll() override { return now(); }

    uint32_t now() override {
        if (!liveState().taking) {
            takePendingEvents();
            presentIfDrawn();
        }
        return liveTicks();
    }

    // Waits for an event, or until the caret is due to blink: the message loop then blinks it
    // and comes back to wait.
    bool waitForInput() override {
        presentScreen(false);
        for (;;) {
            if (liveState().closeRequested) {
                return closeWaitingDialog();
            }
            if (takePendingEvents()) {
                return true;
            }
            const std::optional<uint32_t> blink = untilCaretBlinks();
            if (blink == uint32_t(0)) {
                return true;
            }
            const int slice = blink ? int(std::min<uint32_t>(*blink, WAIT_SLICE)) : WAIT_SLICE;
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, slice) == 1 && take(event)) {
                return true;
            }
        }
    }

    uint32_t blinkTicks() override { return liveTicks(); }

    std::string ended() const override {
        if (liveState().window == nullptr) {
            return "the live window is not open";
        }
        return "the live window was closed";
    }
};

LiveInput liveInput; // no state of its own: it reads LiveState

} // namespace

LiveState& liveState() {
    static LiveState s;
    return s;
}

uint32_t liveTicks() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

namespace {

// The named displays, as SDL's drivers for them ("x11,wayland"; "" for none).
std::string namedDrivers() {
    auto named = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    std::string drivers = named("DISPLAY") ? "x11" : "";
    if (named("WAYLAND_DISPLAY")) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    return drivers;
}

std::string openWindow(const std::string& title, const LiveWindowOptions& options) {
    LiveState& s = liveState();
    if (s.window != nullptr) {
        return "the live window is already open";
    }
    std::string drivers = namedDrivers();
    if (drivers.empty()) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // Only the named displays will do: else SDL falls back to drawing off the screen, and a
    // dialog nobody can see would wait for ever. SDL_VIDEODRIVER still overrides this.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // A click that gives the window the focus is a click too, as on the platform: SDL would
    // drop a press taken within 10 ms of the focus arriving (both read in one batch of
    // events, when the program was busy), and the press would be lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return "the display could not be opened (" + drivers + ": " + SDL_GetError() + ")";
    }
    const Surface& screen = desktopSurface();
    s.dialogAlone = options.dialogAlone;
    s.parent = options.transientFor;
    s.placed = false;
    s.framed = false;
    s.notice.clear();
    s.viewX = s.viewY = 0;
    s.viewWidth = options.dialogAlone ? 0 : screen.width;
    s.viewHeight = options.dialogAlone ? 0 : screen.height;
    // The scale: as asked, or 2 on a display twice the screen's size; never so large that the
    // whole screen (or, alone, a dialog as large as the screen) would not fit the display.
    SDL_Rect usable{};
    const bool bounded = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    s.scale = options.scale;
    if (s.scale <= 0) {
        s.scale = bounded ? fittingScale(screen.width, screen.height, usable.w, usable.h) : 1;
    }
    if (bounded && !options.dialogAlone) {
        const int largest = largestScale(screen.width, screen.height, usable.w, usable.h);
        if (s.scale > largest) {
            s.notice = "a scale of " + std::to_string(s.scale) + " does not fit the display (" +
                       std::to_string(usable.w) + " x " + std::to_string(usable.h) +
                       "): the window is at " + std::to_string(largest);
            s.scale = largest;
        }
    }
    const uint32_t shown = options.dialogAlone ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                screen.width * s.scale, screen.height * s.scale,
                                shown | SDL_WINDOW_RESIZABLE);
    if (s.window == nullptr) {
        std::string reason = std::string("the live window could not be made: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return reason;
    }
    // The window's surface first: SDL may make it through a renderer, which makes the native
    // window again, and the marks below must be on the window that stays.
    SDL_GetWindowSurface(s.window);
    if (s.parent != 0) {
        belongTo(s.parent); // where there is no X11 the window is only centred
    }
    if (!options.dialogAlone) {
        // Smaller than the screen once only would lose part of it; larger is a whole factor.
        SDL_SetWindowMinimumSize(s.window, screen.width, screen.height);
        if (s.parent != 0) {
            int x = 0, y = 0;
            placeWindow(screen.width * s.scale, screen.height * s.scale, &x, &y);
            SDL_SetWindowPosition(s.window, x, y);
        }
    }
    s.closeRequested = false;
    s.closedDialog = HWND{};
    if (options.beep) {
        startBeeping();
    }
    startPresenting();
    setInputSource(&liveInput);
    return "";
}

void closeWindow() {
    LiveState& s = liveState();
    if (s.window == nullptr) {
        return;
    }
    setInputSource(nullptr);
    stopPresenting();
    stopBeeping();
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    s.scale = 1;
    s.parent = 0;
    s.dialogAlone = false;
#if !defined(__SANITIZE_ADDRESS__)
    // Shutting SDL down unloads the display's libraries, whose allocations would then show
    // as leaks of unknown origin; a sanitizer build leaves SDL up until the process ends.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
#endif
}

bool windowClosed() {
    return liveState().closeRequested;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const LiveEntries* win16LiveEntries() {
    static const LiveEntries entries{&openWindow, &closeWindow, &windowClosed,
                                     [] { return liveState().notice; }};
    return &entries;
}

} // namespace win16
