// Time and input: the cursor, the keys, the tick count and beeps, fed by an input source.
#pragma once

#include "win16/user/types.h"

#include <cstdint>
#include <string>

namespace win16 {

// Each of these is a poll of the input source: a scripted source advances its clock by
// 1 ms and delivers what has fallen due, so a polling loop sees input arrive.
uint32_t GetTickCount();         // [ms]
void GetCursorPos(POINT* point); // screen pixels
// High bit set while the key (or VK_LBUTTON) is down; low bit when it went down since the
// last call for that key.
int16_t GetAsyncKeyState(uint16_t virtualKey);
// The key state as of the message last taken from the queue (no poll).
int16_t GetKeyState(uint16_t virtualKey);

// Beeps are counted; a display that can sound them is told of each (null: none is told).
void MessageBeep(uint16_t kind);
int beepCount();
using BeepListener = void (*)();
void setBeepListener(BeepListener listener);

// Where time and input come from. The window system calls these; a source feeds input by
// the deliver... calls below.
class InputSource {
  public:
    virtual ~InputSource();
    // A poll of time, cursor or keys: returns the tick count after delivering what is due.
    virtual uint32_t poll() = 0;
    // The tick count without a poll's passing of time (queue inspection); delivers what is due.
    virtual uint32_t now() = 0;
    // The application has nothing to do: return once input has been delivered (block, or
    // move the clock on to the next input), or once the caret is due to blink
    // (untilCaretBlinks in caret.h), so that the message loop can blink it. False when no input
    // will ever come; `ended()` then says why.
    virtual bool waitForInput() = 0;
    virtual std::string ended() const = 0;
    // The clock the caret blinks by [ms]. Only a source that stands for real time (the live
    // window) gives its real clock; here it stands still, so a caret never blinks and a run
    // (a script, its screenshots, a test) never depends on when it happens. A test may give a
    // logical one that it moves itself.
    virtual uint32_t blinkTicks() { return 0; }
};

// Not owned; null goes back to the still source (a clock that advances 1 ms a poll and no
// input at all, so a wait for input fails at once). With a source set, MessageBox shows a
// real modal window; with the still source it stays headless (message_box.h).
void setInputSource(InputSource* source);
InputSource& inputSource();

// What sources deliver, at the current tick count: updates the input state and queues the
// mouse and key messages. Keys are virtual keys; Shift, Ctrl and Alt are keys of their own.
void deliverMouseMove(int x, int y);
void deliverButton(bool down);
void deliverKey(uint16_t virtualKey, bool down);

// The reason the last wait for input failed ("" when none has), for the host to report after
// a dialog returned -1; cleared by clearInputFailure().
const std::string& inputFailure();
void clearInputFailure();
void setInputFailure(const std::string& reason);

} // namespace win16
