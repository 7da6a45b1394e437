// Inside the live window: the SDL window, the frame it shows, its scale, the close request, the
// beep's audio device and the event being taken, in one record.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

#include <SDL.h>

#include <cstdint>
#include <string>

namespace win16 {

struct LiveState {
    SDL_Window* window = nullptr;
    Surface shown;        // the frame last put on the window
    bool drawn = false;   // drawing reached a window since that frame
    uint32_t shownAt = 0; // [ms] tick count of that frame
    bool closeRequested = false;
    HWND closedDialog{}; // the modal dialog last sent WM_CLOSE for the close request
    int scale = 1;       // [window pixels a screen pixel], whole
    // The screen's part shown: all of it, or with `dialogAlone` the dialogs' bounds (width 0
    // while there is none and the window is hidden) [screen pixels].
    bool dialogAlone = false;
    int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    bool placed = false;          // dialog alone: the window has been placed once
    bool framed = false;          // and placed again once the window manager's frame was known
    int originX = 0, originY = 0; // dialog alone: where screen pixel (0, 0) lies on the display
    unsigned long parent = 0;     // the X11 window this one is transient for, or 0
    std::string notice;           // what the opening changed from what was asked
    int answeredWidth = 0;        // a window size already answered by asking for a whole factor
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

// The dialogs' bounds on the screen (the shown dialog and message boxes), clipped to it;
// empty (width 0) when none is shown.
struct View {
    int x = 0, y = 0, width = 0, height = 0;
};
View dialogsView();

// Placing the window among the display's other windows (live_placement.cpp): marks it
// transient for `parent` and has its destruction reported; true when that could be done.
bool belongTo(unsigned long parent);
// Where a window of the given size goes: centred over the parent (or the display), kept on
// the display's usable area with room for the window manager's frame.
void placeWindow(int width, int height, int* x, int* y);
// True for a window-manager event that says the parent window has gone.
bool parentGone(const SDL_Event& event);

// Brings the window to a whole multiple of what it shows: the largest factor within its size
// now and the display (live_scale.h: resizedScale), or, with `scale` above 0, that one.
void settleScale(int scale);

// MessageBeep sounds a tone from here on, where an audio device can be had; then silent again.
void startBeeping();
void stopBeeping();

// Takes one SDL event: input goes to the window system, a close request is noted, an
// exposed window is shown again. True when input was delivered.
bool takeEvent(const SDL_Event& event);

} // namespace win16
