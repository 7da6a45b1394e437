// Inside the live window: the SDL window, the frame it shows, its scale, the close request, the
// beep's audio device and the event being taken, in one record.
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
    HWND closedDialog{};   // the modal dialog last sent WM_CLOSE for the close request
    int scale = 1;         // [window pixels a screen pixel], whole
    int answeredWidth = 0; // a window size already answered by asking for a whole factor
    int answeredHeight = 0;
    SDL_AudioDeviceID audio = 0; // 0: beeps are silent
    bool audioTried = false;     // since the window opened
    // Delivering input reads the clock, which takes events: an event taken inside the delivery
    // of another would be queued before it, so events are taken one delivery at a time.
    bool taking = false;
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

// Brings the window to a whole multiple of the screen's size: the factor nearest its size now,
// or, with `scale` above 0, that one.
void settleScale(int scale);

// MessageBeep sounds a tone from here on, where an audio device can be had; then silent again.
void startBeeping();
void stopBeeping();

// Takes one SDL event: input goes to the window system, a close request is noted, an
// exposed window is shown again. True when input was delivered.
bool takeEvent(const SDL_Event& event);

} // namespace win16
