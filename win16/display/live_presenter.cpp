// The live window's picture: the composed screen copied into the SDL window after drawing,
// enlarged by the window's whole factor.
#include "win16/display/live_scale.h"
#include "win16/display/live_state.h"
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"

#include <algorithm>
#include <vector>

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
    if (width == frame.width * s.scale && height == frame.height * s.scale) {
        s.answeredWidth = s.answeredHeight = 0;
    } else if (width != s.answeredWidth || height != s.answeredHeight) {
        // Resized by hand: to the nearest whole factor. Asked once for each size it is found
        // at, so a window manager that keeps its own size (a tiling one) is not asked for ever;
        // the picture is then cut to the window.
        s.answeredWidth = width;
        s.answeredHeight = height;
        settleScale(0);
    }
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    if (target == nullptr) {
        return false;
    }
    // Our pixels are 0x00RRGGBB, which SDL calls RGB888: enlarged straight into a window
    // surface of that format, else through a buffer that SDL converts.
    const int shownWidth = std::min(target->w, frame.width * s.scale);
    const int shownHeight = std::min(target->h, frame.height * s.scale);
    if (target->format->format == SDL_PIXELFORMAT_RGB888 && target->pitch % 4 == 0) {
        enlarge(frame, s.scale, static_cast<uint32_t*>(target->pixels), target->pitch / 4,
                shownWidth, shownHeight);
    } else {
        std::vector<uint32_t> enlarged(size_t(shownWidth) * size_t(shownHeight));
        enlarge(frame, s.scale, enlarged.data(), shownWidth, shownWidth, shownHeight);
        if (SDL_ConvertPixels(shownWidth, shownHeight, SDL_PIXELFORMAT_RGB888, enlarged.data(),
                              shownWidth * 4, target->format->format, target->pixels,
                              target->pitch) != 0) {
            return false;
        }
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

void settleScale(int scale) {
    LiveState& s = liveState();
    const Surface& screen = desktopSurface();
    if (scale <= 0) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(s.window, &width, &height);
        scale = nearestScale(width, height, screen.width, screen.height);
        // Rounding up must not make a window larger than its display (a maximised one).
        SDL_Rect display{};
        int index = SDL_GetWindowDisplayIndex(s.window);
        if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0) {
            scale =
                std::min(scale, largestScale(screen.width, screen.height, display.w, display.h));
        }
    }
    s.scale = scale;
    SDL_SetWindowSize(s.window, screen.width * scale, screen.height * scale);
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
