// The message queue: sending, posting, getting, peeking, translating and dispatching.
#pragma once

#include "win16/user/constants.h"
#include "win16/user/types.h"

#include <cstdint>

namespace win16 {

// Calls the window's procedure at once; 0 for a bad window.
int32_t SendMessage(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
bool PostMessage(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
void PostQuitMessage(int16_t exitCode);

// Order of the queue: posted messages first, then input (mouse and keys, in the order it
// came; the target window is chosen when it is taken: the capture, else the window under
// the pointer; the focus for keys), then WM_PAINT for a window with an invalid area, only
// when nothing else matches. `window` null means any window; a range of 0, 0 means all.
//
// GetMessage waits for input when nothing is there. It returns 0 for WM_QUIT and -1 when
// the input has ended and nothing will ever come (see inputFailure() in input.h).
int16_t GetMessage(MSG* message, HWND window, uint16_t first, uint16_t last);
// PM_REMOVE or PM_NOREMOVE, optionally | PM_NOYIELD (no other task here to yield to).
bool PeekMessage(MSG* message, HWND window, uint16_t first, uint16_t last, uint16_t flags);
// Key downs that make characters post WM_CHAR (WM_SYSCHAR with Alt) in front of the queue.
bool TranslateMessage(const MSG* message);
int32_t DispatchMessage(const MSG* message);

// High word: the kinds of message in the queue now (QS_...); low word: the kinds added
// since the last GetQueueStatus, GetMessage or PeekMessage. Both cut to `flags`.
uint32_t GetQueueStatus(uint16_t flags);

// Waits for a message for the modal loops of dialogs and message boxes: false when the
// input has ended (the loop then gives up with -1).
bool waitForMessage(MSG* message);

} // namespace win16
