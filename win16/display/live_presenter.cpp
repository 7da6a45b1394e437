// The live window's picture: the composed screen copied into the SDL window after drawing,
// enlarged by the window's whole factor.
#include "win16/display/live_scale.h"
#include "win16/display/live_state.h"
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"
#include "win16/user/shown_windows.h"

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

// The part of the screen at the view, clipped to the screen.
Surface cropped(const Surface& screen, const View& view) {
    Surface part(view.width, view.height);
    for (int y = 0; y < view.height; ++y) {
        const uint32_t* from = screen.pixels.data() + size_t(view.y + y) * size_t(screen.width);
        std::copy(from + view.x, from + view.x + view.width,
                  part.pixels.data() + size_t(y) * size_t(view.width));
    }
    return part;
}

// A window manager frames a window once it is shown, and a move asked for before it knew the
// frame puts the frame where the window was to be: the dialog lies a title bar lower than meant
// (and may leave the display at its foot). Once the frame's size is known (SDL subtracts it
// from the moves asked for from then on) the window is moved there again, that once. Without a
// window manager there is no frame, and nothing to do.
void placeInFrame(const View& view) {
    LiveState& s = liveState();
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) != 0 ||
        (top == 0 && left == 0 && bottom == 0 && right == 0)) {
        return;
    }
    s.framed = true;
    SDL_SetWindowPosition(s.window, s.originX + view.x * s.scale, s.originY + view.y * s.scale);
}

// Dialog alone: the window follows the dialogs. Hidden while there is none; placed when the
// first is shown; resized with their bounds, and moved as they move on the screen. False when
// there is nothing to show.
bool followDialogs(const View& view) {
    LiveState& s = liveState();
    if (view.width <= 0 || view.height <= 0) {
        if (s.viewWidth != 0) {
            SDL_HideWindow(s.window);
            s.viewWidth = s.viewHeight = 0;
        }
        return false;
    }
    const bool resized = view.width != s.viewWidth || view.height != s.viewHeight;
    const bool moved = view.x != s.viewX || view.y != s.viewY;
    const bool hidden = s.viewWidth == 0;
    s.viewX = view.x;
    s.viewY = view.y;
    s.viewWidth = view.width;
    s.viewHeight = view.height;
    if (resized) {
        // Until the display has answered, the window may still report the size it had: that
        // size is not one resized by hand.
        SDL_GetWindowSize(s.window, &s.answeredWidth, &s.answeredHeight);
        SDL_SetWindowMinimumSize(s.window, view.width, view.height);
        SDL_SetWindowSize(s.window, view.width * s.scale, view.height * s.scale);
    }
    if (!s.placed) {
        int x = 0, y = 0;
        placeWindow(view.width * s.scale, view.height * s.scale, &x, &y);
        s.originX = x - view.x * s.scale;
        s.originY = y - view.y * s.scale;
        SDL_SetWindowPosition(s.window, x, y);
    } else if (moved || resized) {
        SDL_SetWindowPosition(s.window, s.originX + view.x * s.scale, s.originY + view.y * s.scale);
    }
    if (hidden) {
        SDL_ShowWindow(s.window);
        // A window manager places a newly mapped window by its own rule: moved again once
        // shown, where it was meant to be.
        SDL_SetWindowPosition(s.window, s.originX + view.x * s.scale, s.originY + view.y * s.scale);
        SDL_RaiseWindow(s.window);
        s.placed = true;
    }
    if (!s.framed) {
        placeInFrame(view);
    }
    return true;
}

bool copyToWindow(const Surface& frame) {
    LiveState& s = liveState();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(s.window, &width, &height);
    if (width == frame.width * s.scale && height == frame.height * s.scale) {
        s.answeredWidth = s.answeredHeight = 0;
    } else if (width != s.answeredWidth || height != s.answeredHeight) {
        // Resized by hand: to the largest whole factor within the size asked. Asked once for each
        // size it is found at, so a window manager that keeps its own size (a tiling one) is not
        // asked for ever; the picture is then cut to the window.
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
    if (s.dialogAlone) {
        const View view = dialogsView();
        if (!followDialogs(view)) {
            s.shown = Surface();
            return;
        }
        frame = cropped(frame, view);
    }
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

View dialogsView() {
    const Surface& screen = desktopSurface();
    int left = screen.width, top = screen.height, right = 0, bottom = 0;
    for (const ScreenLayer& layer : shownWindows()) {
        if (layer.surface == nullptr || !layer.dialog) {
            continue; // the host's main window, say
        }
        left = std::min(left, std::max(layer.x, 0));
        top = std::min(top, std::max(layer.y, 0));
        right = std::max(right, std::min(layer.x + layer.surface->width, screen.width));
        bottom = std::max(bottom, std::min(layer.y + layer.surface->height, screen.height));
    }
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

void settleScale(int scale) {
    LiveState& s = liveState();
    const int width = s.viewWidth; // of what the window shows [screen pixels]
    const int height = s.viewHeight;
    if (width <= 0 || height <= 0) {
        return; // dialog alone, hidden
    }
    if (scale <= 0) {
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(s.window, &windowWidth, &windowHeight);
        SDL_Rect display{};
        const int index = SDL_GetWindowDisplayIndex(s.window);
        if (index < 0 || SDL_GetDisplayUsableBounds(index, &display) != 0) {
            display = SDL_Rect{};
        }
        scale = resizedScale(windowWidth, windowHeight, width, height, display.w, display.h);
    }
    if (s.dialogAlone && scale != s.scale) {
        // The window's top-left stays where it is: screen pixel (0, 0) moves with the factor.
        int x = 0, y = 0;
        SDL_GetWindowPosition(s.window, &x, &y);
        s.originX = x - s.viewX * scale;
        s.originY = y - s.viewY * scale;
    }
    s.scale = scale;
    SDL_SetWindowSize(s.window, width * scale, height * scale);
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
