// Inside the live window: the SDL window, the frame it shows, and the close request.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

#include <SDL.h>

#include <cstdint>

namespace win16 {

struct LiveState {
    SDL_Window* window = nullptr;
    Surface shown;        // the frame last put on the window
    bool drawn = false;   // drawing reached a window since that frame
    uint32_t shownAt = 0; // [ms] tick count of that frame
    bool closeRequested = false;
    HWND closedDialog{}; // the modal dialog last sent WM_CLOSE for the close request
};

LiveState& liveState();

// Milliseconds from a monotonic clock, wrapping at 2^32 like the platform's tick count.
uint32_t liveTicks();

// Shows the screen as it is now when it differs from the frame shown (always when `force`).
void presentScreen(bool force);
// The same while drawing goes on, at most once a frame interval, only after drawing.
void presentIfDrawn();
void startPresenting();
void stopPresenting();

// Takes one SDL event: input goes to the window system, a close request is noted, an
// exposed window is shown again. True when input was delivered.
bool takeEvent(const SDL_Event& event);

} // namespace win16
