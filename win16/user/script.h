// Input scripts: the steps a script may hold, the timed events they become, and their parser.
//
// A script is one step a line; blank lines and lines starting with '#' are skipped. A
// position P is `X Y` in screen pixels or `@ID X Y`, relative to the top-left corner of the
// control with id ID in the active dialog (looked up when the step happens).
//
//   move P                      the pointer goes to P
//   down / up                   the left button goes down / up
//   click P                     move, down, up
//   drag P0 P1 [MS]             move to P0, down, a move every millisecond along the line to P1
//                               over MS ms (200 if not given, at most 60000), up
//   hold MS / wait MS           MS ms pass (hold: with the button down)
//   type TEXT                   a key stroke for each character (TEXT runs to the end of the
//                               line; quote it to keep blanks at its ends; at most 1000)
//   key NAME                    one stroke: Tab, Enter, Escape, Space, Backspace, Delete, Home,
//                               End, Left, Right, Up, Down, Insert, a letter or digit, with
//                               modifiers in front, each at most once: Shift+Tab, Ctrl+A,
//                               Ctrl+V, Alt+P, Ctrl+Shift+Tab
//   paste TEXT                  TEXT goes on the clipboard, then Ctrl+V
//   screenshot FILE [window]    a PNG of the screen (or of the active window) when it happens
//
// Time: the script starts when the application first waits for input, so its first steps
// find the windows the application has made by then. Every step takes 10 ms after its events
// (typing: 10 ms a character); hold and wait take their own time. The clock advances 1 ms at every
// poll of the time, the cursor or the keys, and jumps to the next event when the application waits
// for input, so a polling loop sees input arrive as time passes and a waiting one never waits for
// nothing. A script that leaves the button down is an error: a polling loop would wait for ever.
// A script lasts at most 2147483647 ms; a line holds at most 4096 bytes. The player of scripts is
// display/scripted_input.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct ScriptPosition {
    int32_t control = 0; // the id as written, -32768 to 65535 (a 16-bit id); 0: screen pixels
    bool relative = false;
    int x = 0; // -32768 to 32767
    int y = 0;
};

struct ScriptEvent {
    enum class Kind { Move, Button, Key, Clipboard, Screenshot };
    Kind kind = Kind::Move;
    uint32_t at = 0; // [ms] after the start
    int line = 0;
    // Move: `steps` moves from `from` toward `to`, one a millisecond from `at`, the k-th of
    // them k/steps of the way (a plain move is one step to `to`). A drag is one such event, so
    // its cost does not grow with its length until it is played.
    ScriptPosition from;
    ScriptPosition to;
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

} // namespace win16
