// Scripted time and input: a virtual clock and a list of timed input events read from a script.
//
// A script is one step a line; blank lines and lines starting with '#' are skipped. A
// position P is `X Y` in screen pixels or `@ID X Y`, relative to the top-left corner of the
// control with id ID in the active dialog (looked up when the step happens).
//
//   move P                      the pointer goes to P
//   down / up                   the left button goes down / up
//   click P                     move, down, up
//   drag P0 P1 [MS]             move to P0, down, a move every millisecond along the line to P1
//                               over MS ms (200 if not given), up
//   hold MS / wait MS           MS ms pass (hold: with the button down)
//   type TEXT                   a key stroke for each character (TEXT runs to the end of the
//                               line; quote it to keep blanks at its ends)
//   key NAME                    one stroke: Tab, Enter, Escape, Space, Backspace, Delete, Home,
//                               End, Left, Right, Up, Down, Insert, a letter or digit, with
//                               modifiers in front: Shift+Tab, Ctrl+A, Ctrl+V, Alt+P
//   paste TEXT                  TEXT goes on the clipboard, then Ctrl+V
//   screenshot FILE [window]    a PNG of the screen (or of the active window) when it happens
//
// Time: the script starts when the application first waits for input, so its first steps
// find the windows the application has made by then. Every step takes 10 ms after its events
// (typing: 10 ms a character); hold and wait take their own time. The clock advances 1 ms at every
// poll of the time, the cursor or the keys, and jumps to the next event when the application waits
// for input, so a polling loop sees input arrive as time passes and a waiting one never waits for
// nothing. A script that leaves the button down is an error: a polling loop would wait for ever.
#pragma once

#include "win16/user/input.h"

#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct ScriptPosition {
    int16_t control = 0; // 0: screen pixels
    bool relative = false;
    int x = 0;
    int y = 0;
};

struct ScriptEvent {
    enum class Kind { Move, Button, Key, Clipboard, Screenshot };
    Kind kind = Kind::Move;
    uint32_t at = 0; // [ms] after the start
    int line = 0;
    // Move: from `from` toward `to`, `step` of `steps` of the way (a plain move is 1 of 1).
    ScriptPosition from;
    ScriptPosition to;
    int step = 1;
    int steps = 1;
    bool down = false;       // Button, Key
    uint16_t virtualKey = 0; // Key
    std::string text;        // Clipboard: the text; Screenshot: the file
    bool wholeScreen = true; // Screenshot
};

struct Script {
    std::vector<ScriptEvent> events;
    uint32_t length = 0; // [ms]
};

// False with "script line N: ..." on a malformed script.
bool parseScript(std::string_view text, Script* script, std::string* error);

class ScriptedInput final : public InputSource {
  public:
    explicit ScriptedInput(Script script, uint32_t startTicks = 0); // the clock's first value
    uint32_t poll() override;
    uint32_t now() override;
    bool waitForInput() override;
    std::string ended() const override;

    bool finished() const { return next >= script.events.size(); }
    // A step that could not be carried out (no such control, a screenshot not written);
    // the script stops there.
    const std::string& failure() const { return failed; }

  private:
    void deliverDue();
    bool apply(const ScriptEvent& event);
    Script script;
    bool started = false;
    uint32_t start = 0;
    uint32_t clock;
    size_t next = 0;
    std::string failed;
};

} // namespace win16
