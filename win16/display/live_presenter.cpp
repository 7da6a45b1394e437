// The live window's picture: the composed screen copied into the SDL window after drawing.
#include "win16/display/live_state.h"
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"

namespace win16 {

namespace {

// Drawing inside a polling loop (a drag) is shown at most this often; when the application
// goes idle the screen is always brought up to date.
constexpr uint32_t FRAME_INTERVAL = 15; // [ms]

void noteDrawing(HWND /*window*/) {
    liveState().drawn = true;
}

// A window gone from the screen is shown gone at once: what follows (a dialog's closing,
// then a long filter run) may neither draw nor poll for a long time.
void showWindowGone() {
    presentScreen(false);
}

bool copyToWindow(const Surface& frame) {
    LiveState& s = liveState();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(s.window, &width, &height);
    if (width != frame.width || height != frame.height) {
        SDL_SetWindowSize(s.window, frame.width, frame.height);
    }
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    if (target == nullptr || target->w < frame.width || target->h < frame.height) {
        return false;
    }
    // Our pixels are 0x00RRGGBB, which SDL calls RGB888.
    if (SDL_ConvertPixels(frame.width, frame.height, SDL_PIXELFORMAT_RGB888, frame.pixels.data(),
                          frame.width * 4, target->format->format, target->pixels,
                          target->pitch) != 0) {
        return false;
    }
    return SDL_UpdateWindowSurface(s.window) == 0;
}

} // namespace

void presentScreen(bool force) {
    LiveState& s = liveState();
    if (s.window == nullptr) {
        return;
    }
    Surface frame = composeShownScreen();
    s.drawn = false;
    s.shownAt = liveTicks();
    if (!force && frame.width == s.shown.width && frame.height == s.shown.height &&
        frame.pixels == s.shown.pixels) {
        return;
    }
    if (copyToWindow(frame)) {
        s.shown = std::move(frame);
    } else {
        s.shown = Surface(); // try again next time
    }
}

void presentIfDrawn() {
    LiveState& s = liveState();
    if (s.drawn && uint32_t(liveTicks() - s.shownAt) >= FRAME_INTERVAL) {
        presentScreen(false);
    }
}

void startPresenting() {
    setDrawListener(noteDrawing);
    setScreenListener(showWindowGone);
    presentScreen(true);
}

void stopPresenting() {
    setDrawListener(nullptr);
    setScreenListener(nullptr);
    liveState().shown = Surface();
}

} // namespace win16
