// Inside the window manager: its whole state in one record, owned by the platform.
//
// The window classes, every window, the message queue, focus and capture, the running dialogs,
// the clipboard, the message boxes, the input source, the cursor and keys, the beeps, the
// screen's listener and the last failures are fields of WindowSystem; each subsystem's file
// reads its own part through windowSystem(). Nothing else in user/ holds mutable state (the
// still input source in clock.cpp is an object with no fields: its clock is here).
#pragma once

#include "win16/gdi/device_target.h"
#include "win16/user/dialog_state.h"
#include "win16/user/input.h"
#include "win16/user/message_box.h"
#include "win16/user/queue.h"
#include "win16/user/shown_windows.h"
#include "win16/user/types.h"
#include "win16/user/window_table.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win16 {

// Registered classes by name, case-blind; the stock controls' and the dialog's from the start.
using ClassTable = std::map<std::string, ClassRecord, CaselessLess>;
ClassTable stockClasses(); // classes.cpp

// Every window by handle; the desktop is handle 1 and lives as long as the system.
struct WindowTable {
    std::map<uint16_t, std::unique_ptr<Window>> windows;
    uint16_t next = 0x0010;      // the next handle to try
    std::vector<HWND> topLevels; // z-order, bottom first
    HWND desktop{};
};

// A mouse or key message waiting for its target, chosen when it is taken.
struct InputMessage {
    uint16_t message = 0;
    uint16_t virtualKey = 0;
    POINT screen{};
    KeySnapshot keys;
    uint32_t time = 0;
};

struct MessageQueue {
    std::deque<MSG> posted;
    std::deque<InputMessage> input;
    uint16_t added = 0; // QS_ kinds added since the last look
    KeySnapshot lastKeys;
};

struct FocusState {
    HWND focus{};
    HWND capture{};
};

struct RunningDialogs {
    std::map<uint16_t, DialogState> states; // by window handle
    std::vector<HWND> stack;                // nested modal loops, innermost last
};

struct MessageBoxes {
    std::vector<RecordedMessageBox> recorded;
    MessageBoxPresenter presenter = nullptr; // null: the headless form on stderr
    uint16_t pendingStyle = 0; // MB_ flags, handed from showMessageBoxWindow to WM_INITDIALOG
};

struct InputChoice {
    InputSource* current = nullptr; // null: the still source, a clock and no input
    uint32_t stillTicks = 0;        // [ms] the still source's clock
};

// The mouse and keyboard as the input sources left them (input.cpp).
struct InputDevices {
    POINT cursor{}; // screen pixels
    KeySnapshot down;
    KeySnapshot wentDown; // since the last GetAsyncKeyState of that key
};

// The caret (caret.h): one for the whole system. Its block is drawn by inversion on its
// owner's client area; `on` says whether it is inverted there now.
struct CaretState {
    HWND owner{};                            // null: there is no caret
    int x = 0, y = 0, width = 0, height = 0; // client pixels of the owner
    int hidden = 0;         // HideCaret calls not yet undone by ShowCaret; made hidden once
    bool on = false;        // drawn now (shown, in the visible half of its blink)
    uint32_t toggledAt = 0; // [ms] on the input source's blink clock: when last drawn or erased
};

struct Beeps {
    int count = 0;
    BeepListener listener = nullptr; // null: nobody is told
};

// Why the last thing that failed did: the platform's calls return -1 or null, and the
// host reads the reason here.
struct Failures {
    std::string dialog; // the last dialog that could not be made
    std::string input;  // the last wait for input that could not be answered
};

struct WindowSystem {
    // [pixels] gdi's default unless setScreenSize chooses another before the first window.
    int screenWidth = DEFAULT_SCREEN_WIDTH;
    int screenHeight = DEFAULT_SCREEN_HEIGHT;
    ClassTable classes;
    WindowTable windows;
    MessageQueue queue;
    FocusState focus;
    RunningDialogs dialogs;
    std::string clipboard;
    MessageBoxes messageBoxes;
    InputChoice input;
    InputDevices devices;
    CaretState caret;
    uint16_t caretBlinkTime = 530; // [ms]
    Beeps beeps;
    ScreenListener screenListener = nullptr; // null: nobody is told
    Failures failures;
};

// A fresh window system: the stock classes and the desktop window (handle 1).
WindowSystem makeWindowSystem();

// The installed platform's window system (defined with the platform, win16/platform.cpp);
// hidden, called only inside the library.
[[gnu::visibility("hidden")]] WindowSystem& windowSystem();

} // namespace win16
