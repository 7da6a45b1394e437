// The caret: the one blinking mark of the system, owned by the window that made it.
#pragma once

#include "win16/user/types.h"

#include <cstdint>
#include <optional>

namespace win16 {

// Made hidden (once), a solid block `width` x `height` client pixels (0: a border's width or
// height, 1 pixel) that inverts what is under it. A caret made before is destroyed
// first. Only solid carets: `bitmap` must be null (a shape from a bitmap is not supported and
// makes no caret).
void CreateCaret(HWND window, HBITMAP bitmap, int16_t width, int16_t height);
void DestroyCaret();
// Hiding counts: a caret hidden twice is shown by the second ShowCaret. Both do nothing unless
// `window` (null: whichever) owns the caret.
void HideCaret(HWND window);
void ShowCaret(HWND window);
// Client pixels of the caret's window. A shown caret is drawn at once at its new place and
// blinks from there, so a caret that moves is always seen.
void SetCaretPos(int16_t x, int16_t y);
void GetCaretPos(POINT* point);
// [ms] between the caret's turning on and off; 530 until set. 0 is taken as 1.
uint16_t GetCaretBlinkTime();
void SetCaretBlinkTime(uint16_t milliseconds);

// The message loop's part: turns a shown caret on or off when a blink time has passed on the
// input source's blink clock (input.h).
void blinkCaret();
// For a source that waits for input: how long until blinkCaret has something to do, by the
// blink clock [ms] (0: now); none when no caret is shown.
std::optional<uint32_t> untilCaretBlinks();
// Inside the window manager: a shown caret is drawn afresh and its blink counted from now on a
// new input source's clock (a source whose clock stands still never leaves it off).
void restartCaretBlink();
// Inside the window manager: the caret of a window being destroyed goes with it.
void forgetCaretOf(HWND window);

} // namespace win16
