// Dialogs: a demo template driven by scripts through the keyboard interface and the controls.
#include "user_fixture.h"

#include "win16/display/screen.h"
#include "win16/user/controls.h"
#include "win16/user/dialogs.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <string>
#include <vector>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

// The order of the controls matters to the scripts: Tab goes from box 10 to box 11, Shift+Tab from
// box 10 wraps round to Cancel, and a label's mnemonic goes to the box that follows it. Cancel has
// to stay the last line, since one test cuts the text from there to the end.
constexpr const char* DEMO = R"(# a demo dialog: two edit boxes, two radio buttons, OK and Cancel
DIALOG 100
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 20 20
SIZE 160 72
CAPTION "Demo"
FONT 8 "Helv"
CONTROL "&Name:" -1 Static SS_LEFT | WS_VISIBLE | WS_GROUP 6 8 30 10
CONTROL "" 10 Edit WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 40 6 60 12
CONTROL "&Count:" -1 Static SS_LEFT | WS_VISIBLE | WS_GROUP 6 26 30 10
CONTROL "" 11 Edit WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 40 24 30 12
CONTROL "&Red" 20 Button BS_RADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP 6 44 50 10
CONTROL "&Green" 21 Button BS_RADIOBUTTON | WS_VISIBLE 6 56 50 10
CONTROL "OK" 1 Button BS_DEFPUSHBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP 110 6 40 14
CONTROL "Cancel" 2 Button BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP 110 24 40 14
)";

// What the demo's procedure saw.
struct Seen {
    std::vector<std::pair<int, int>> changes; // EN_CHANGE: (edit id, modified flag then)
    std::vector<int> commands;
    std::string name;
    std::string count;
    int checked = 0;
    bool ownerDisabled = false;
};
// Global because the dialog procedure is a plain function with no pointer to a test's own data. It
// has to be cleared before a run, or the lists would go on growing from the run before.
Seen seen;
// Null except in the test that gives the dialog an owner, so `ownerDisabled` stays false in the
// other runs.
HWND demoOwner{};

// A return of 1 says the message was dealt with, 0 leaves it to the dialog manager. Answers are
// collected into `seen` as the dialog ends, for the test to read after the dialog call returns.
int16_t demoProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t lParam) {
    switch (message) {
    case WM_INITDIALOG:
        seen.ownerDisabled = IsWindow(demoOwner) && !IsWindowEnabled(demoOwner);
        // Setting the two texts raises an EN_CHANGE for each box, which comes back into this
        // procedure. These are the first two entries in `seen.changes`, both with the modified
        // flag clear.
        SetDlgItemText(dialog, 10, "abc");
        // The value travels as an unsigned word, here 65529; the last argument has it read as
        // signed, so the box shows "-7".
        SetDlgItemInt(dialog, 11, uint16_t(-7), true);
        CheckRadioButton(dialog, 20, 21, 20);
        return 1; // the dialog manager gives the focus to the first tab stop
    case WM_COMMAND:
        // The notification code is in the high word of lParam and the control's id in wParam.
        if (HIWORD(lParam) == EN_CHANGE) {
            // The flag is read inside the notification, so the entry holds its value at that
            // moment and not at the end of the run.
            seen.changes.push_back(
                {wParam, int(SendDlgItemMessage(dialog, int16_t(wParam), EM_GETMODIFY, 0, 0))});
            return 1;
        }
        if (HIWORD(lParam) != BN_CLICKED) {
            return 1; // focus notifications of the edit boxes
        }
        // Escape arrives here as IDCANCEL even when the template has no such button, so an entry
        // does not prove that a button was clicked.
        seen.commands.push_back(wParam);
        // A BS_RADIOBUTTON does not mark itself when clicked. Marking one of the range 20 to 21
        // also clears the other.
        if (wParam == 20 || wParam == 21) {
            CheckRadioButton(dialog, 20, 21, int16_t(wParam)); // not automatic
        }
        // Both ways out collect the answers, so the tests can check the boxes after a Cancel too.
        // The texts are read before EndDialog, while the controls are there to ask.
        if (wParam == IDOK || wParam == IDCANCEL) {
            char text[32];
            GetDlgItemText(dialog, 10, text, sizeof text);
            seen.name = text;
            GetDlgItemText(dialog, 11, text, sizeof text);
            seen.count = text;
            seen.checked = IsDlgButtonChecked(dialog, 20)   ? 20
                           : IsDlgButtonChecked(dialog, 21) ? 21
                                                            : 0;
            EndDialog(dialog, int16_t(wParam));
        }
        return 1;
    default:
        return 0;
    }
}

// Gives the value passed to EndDialog, or -1 if the template is bad or the script fails or runs
// out. The script is in force until the function returns, so it covers the whole dialog.
int16_t runDemo(const std::string& script, const char* dialog = DEMO) {
    seen = Seen{};
    ScriptScope scope(script);
    return dialogBoxFromText(dialog, HWND{}, demoProcedure);
}

class DialogTest : public UserTest {};

TEST_F(DialogTest, KeyboardAndMouseScenarios) {
    struct Case {
        const char* name;
        const char* script;
        int16_t result;
        const char* nameText;
        const char* countText;
        int checked;
    };
    // The boxes start as "abc" and "-7", with 20 marked, and a case that leaves one alone expects
    // those values. For Shift+Left, End puts the caret after "abc", two steps select "bc", and Q
    // replaces them, giving "aQ". For Ctrl+X, "abc" is cut, "-" is typed into the empty box and
    // the paste gives "-abc".
    const Case cases[] = {
        {"typing replaces the text selected on entry; Enter is OK", "type Zed\nkey Enter", IDOK,
         "Zed", "-7", 20},
        {"End then paste appends", "key End\npaste xyz\nkey Enter", IDOK, "abcxyz", "-7", 20},
        {"a paste keeps only the first line", "key End\npaste 12\\n34\nkey Enter", IDOK,
         "abc12\\n34", "-7", 20},
        {"Backspace and Delete", "key End\nkey Backspace\nkey Home\nkey Delete\nkey Enter", IDOK,
         "b", "-7", 20},
        {"Shift+Left selects what typing replaces",
         "key End\nkey Shift+Left\nkey Shift+Left\ntype Q\nkey Enter", IDOK, "aQ", "-7", 20},
        {"Ctrl+A then Ctrl+X and Ctrl+V",
         "key End\nkey Ctrl+A\nkey Ctrl+X\ntype -\nkey Ctrl+V\nkey Enter", IDOK, "-abc", "-7", 20},
        {"Tab to the next tab stop, Escape is Cancel", "key Tab\ntype 42\nkey Escape", IDCANCEL,
         "abc", "42", 20},
        {"Enter on an edit box presses the default button", "key Tab\ntype 5\nkey Enter", IDOK,
         "abc", "5", 20},
        {"Shift+Tab wraps to Cancel; Enter presses the focused button", "key Shift+Tab\nkey Enter",
         IDCANCEL, "abc", "-7", 20},
        {"Alt+mnemonic clicks a radio button; the dialog marks it", "key Alt+G\nkey Enter", IDOK,
         "abc", "-7", 21},
        {"Alt+mnemonic of a label focuses the box after it", "key Alt+C\ntype 9\nkey Enter", IDOK,
         "abc", "9", 20},
        {"Space clicks the focused radio button",
         "click @21 3 3\nkey Shift+Tab\nkey Space\nkey Enter", IDOK, "abc", "-7", 20},
        {"a mouse click on a radio button and on OK", "click @21 3 3\nclick @1 5 5", IDOK, "abc",
         "-7", 21},
        {"a click released outside the button does nothing",
         "move @2 5 5\ndown\nmove 5 5\nup\nkey Escape", IDCANCEL, "abc", "-7", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runDemo(c.script), c.result) << inputFailure() << dialogError();
        EXPECT_EQ(seen.name, c.nameText);
        EXPECT_EQ(seen.count, c.countText);
        EXPECT_EQ(seen.checked, c.checked);
        // A step that could not be carried out leaves its message here, so this tells a wrong
        // answer from a script that broke off.
        EXPECT_EQ(inputFailure(), "");
    }
}

TEST_F(DialogTest, ChangesByTheUserSetTheModifiedFlagAndTextSetByTheProgramClearsIt) {
    EXPECT_EQ(runDemo("type xy\nkey Backspace\nkey Enter"), IDOK);
    std::vector<std::pair<int, int>> expected = {
        {10, 0},
        {11, 0}, // WM_INITDIALOG's texts
        {10, 1},
        {10, 1},
        {10, 1} // x replaces the selection, y, Backspace
    };
    // Comparing the whole list also catches a notification too many: x typed over the selected
    // "abc" has to count as one change, not as a deletion and an insertion.
    EXPECT_EQ(seen.changes, expected);
    EXPECT_EQ(seen.name, "x");
}

TEST_F(DialogTest, AnAltLetterThatNamesNoControlBeeps) {
    // The count runs on across dialogs, so only the difference is checked. Z belongs to no control
    // and beeps; N is the mnemonic of "&Name:" and does not.
    int before = beepCount();
    EXPECT_EQ(runDemo("key Alt+Z\nkey Alt+N\nkey Enter"), IDOK);
    EXPECT_EQ(beepCount(), before + 1);
}

TEST_F(DialogTest, EscapeIsCancelEvenWithoutACancelButton) {
    std::string noCancel = DEMO;
    // Cuts from the Cancel line to the end of the text. If that line were missing, find would give
    // npos and erase would throw, so the test could not pass on an unchanged template.
    noCancel.erase(noCancel.find("CONTROL \"Cancel\""));
    EXPECT_EQ(runDemo("key Escape", noCancel.c_str()), IDCANCEL);
    EXPECT_EQ(seen.commands, std::vector<int>{IDCANCEL});
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRuns) {
    WNDCLASS windowClass;
    windowClass.windowProc = DefWindowProc;
    windowClass.className = "Owner";
    ASSERT_TRUE(RegisterClass(&windowClass));
    // Stored in the global before the dialog starts, because the procedure looks at it during
    // WM_INITDIALOG.
    demoOwner = CreateWindow("Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, HWND{}, 0,
                             HINSTANCE{}, nullptr);
    // Cleared by hand: runDemo, which does this for the other tests, passes no owner.
    seen = Seen{};
    {
        ScriptScope scope("key Enter");
        EXPECT_EQ(dialogBoxFromText(DEMO, demoOwner, demoProcedure), IDOK);
    }
    EXPECT_TRUE(seen.ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(demoOwner));
    DestroyWindow(demoOwner);
    // Cleared so that later runs of the procedure do not ask about a window that has gone.
    demoOwner = HWND{};
    // Registered as "Owner" and removed as "owner": class names are matched without regard to
    // case.
    EXPECT_TRUE(UnregisterClass("owner", HINSTANCE{}));
}

// Where the dialog was when it ended.
RECT endedAt;
// Ends on OK or Cancel and leaves the dialog's final rectangle in `endedAt`, taken before
// EndDialog while the window still exists.
int16_t placeProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t /*lParam*/) {
    if (message == WM_INITDIALOG) {
        return 1;
    }
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        GetWindowRect(dialog, &endedAt);
        EndDialog(dialog, int16_t(wParam));
        return 1;
    }
    return 0;
}

// A drag that starts on the title bar moves the dialog with the pointer; one that starts on the
// dialog's face or on its frame leaves it where it is.
TEST_F(DialogTest, ADialogMovesWhenItsTitleBarIsDragged) {
    {
        // A run without a drag measures where the dialog opens. The template's position is in
        // dialog units, so the pixels are taken from the window and not worked out here.
        ScriptScope scope("key Enter");
        ASSERT_EQ(dialogBoxFromText(DEMO, HWND{}, placeProcedure), IDOK);
    }
    const RECT at = endedAt;
    struct Case {
        const char* where;
        int x, y;   // the press, from the dialog's top-left corner
        int dx, dy; // the drag
        bool moves;
    };
    const Case cases[] = {
        {"the title bar", 30, 10, 40, 25, true},
        {"the title bar, leftwards and up", 60, 8, -15, -12, true},
        {"the dialog's face", 20, 100, 40, 25, false},
        {"the frame's left edge", 1, 60, 40, 25, false},
    };
    for (const Case& c : cases) {
        // Every case opens a new dialog, which has to appear at the measured place for the press
        // to land where the case says. For the first case the press is 30 right of and 10 below
        // the corner, and the dialog has to end 40 further right and 25 further down.
        const int x = at.left + c.x, y = at.top + c.y;
        const std::string drag = "drag " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(x + c.dx) + " " + std::to_string(y + c.dy) +
                                 " 50\nkey Enter";
        ScriptScope scope(drag);
        ASSERT_EQ(dialogBoxFromText(DEMO, HWND{}, placeProcedure), IDOK) << c.where;
        EXPECT_EQ(endedAt.left, at.left + (c.moves ? c.dx : 0)) << c.where;
        EXPECT_EQ(endedAt.top, at.top + (c.moves ? c.dy : 0)) << c.where;
        // The width has to stay the same in all the cases, so a drag on the frame's edge may not
        // resize the dialog either.
        EXPECT_EQ(endedAt.right - endedAt.left, at.right - at.left) << c.where;
    }
}

// The owner's title bar, beside the dialog, as the screen shows it while the dialog runs.
uint32_t ownerTitleWhileRunning = 0;
constexpr int OWNER_TITLE_X = 290, OWNER_TITLE_Y = 8; // right of the dialog [screen pixels]
int16_t titleProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t /*lParam*/) {
    if (message == WM_INITDIALOG) {
        return 1;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
        // Read before EndDialog, as the owner's title bar becomes active again once the dialog has
        // gone.
        ownerTitleWhileRunning = composeShownScreen().at(OWNER_TITLE_X, OWNER_TITLE_Y);
        EndDialog(dialog, IDOK);
        return 1;
    }
    return 0;
}

// Only the active window's title bar is in the active colours: the owner's goes inactive while
// its modal dialog runs, and active again when the dialog has gone.
TEST_F(DialogTest, TheOwnersTitleBarIsInactiveWhileItsDialogRuns) {
    WNDCLASS windowClass;
    windowClass.windowProc = DefWindowProc;
    windowClass.className = "Owner";
    ASSERT_TRUE(RegisterClass(&windowClass));
    const HWND owner = CreateWindow("Owner", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300,
                                    200, HWND{}, 0, HINSTANCE{}, nullptr);
    // Has the owner painted now, as no message loop is running here to do it before the screen is
    // read.
    UpdateWindow(owner);
    // Swaps the red and blue bytes and leaves green in place: 0x00123456 becomes 0x00563412.
    const auto screenColour = [](int16_t index) {
        const COLORREF c = GetSysColor(index); // 0x00BBGGRR; the screen's pixels are 0x00RRGGBB
        return uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    };
    EXPECT_EQ(composeShownScreen().at(OWNER_TITLE_X, OWNER_TITLE_Y),
              screenColour(COLOR_ACTIVECAPTION));
    {
        ScriptScope scope("key Enter");
        ASSERT_EQ(dialogBoxFromText(DEMO, owner, titleProcedure), IDOK);
    }
    EXPECT_EQ(ownerTitleWhileRunning, screenColour(COLOR_INACTIVECAPTION));
    // The dialog's own loop has ended, so the title bar's return to the active colour is painted
    // by this call before the second reading.
    UpdateWindow(owner);
    EXPECT_EQ(composeShownScreen().at(OWNER_TITLE_X, OWNER_TITLE_Y),
              screenColour(COLOR_ACTIVECAPTION));
    DestroyWindow(owner);
    EXPECT_TRUE(UnregisterClass("Owner", HINSTANCE{}));
}

TEST_F(DialogTest, AScriptThatEndsWhileTheDialogWaitsEndsItWithAnError) {
    // The script types into the first box but gives no key that closes the dialog, so it runs out
    // while the dialog still waits.
    EXPECT_EQ(runDemo("type 1"), -1);
    EXPECT_NE(
        inputFailure().find("ended while the application waited for input in the dialog \"Demo\""),
        std::string::npos)
        << inputFailure();
    // The message outlives both the dialog and the script's scope, as the check above shows by
    // reading it after them. It is cleared so that this expected failure is not taken for a later
    // one.
    clearInputFailure();
}

TEST_F(DialogTest, AStepOnAMissingControlStopsTheScriptWithItsLine) {
    EXPECT_EQ(runDemo("key Tab\nclick @55 1 1\nkey Enter"), -1);
    EXPECT_EQ(inputFailure(), "script line 2: no control with id 55 in the active dialog");
    clearInputFailure();
}

TEST_F(DialogTest, ABadTemplateIsAClearErrorAndDialogBoxGivesMinusOne) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"STYLE WS_POPUP", "dialog template line 1: a template starts with DIALOG"},
        {"DIALOG 1\nSTYLE WS_POPUP | WS_FOO", "dialog template line 2: unknown style \"WS_FOO\""},
        {"DIALOG 1\n\nSIZE 10", "dialog template line 3: SIZE takes two numbers"},
        {"DIALOG 1\nCONTROL \"x\" 1 Button WS_VISIBLE 1 2 3",
         "dialog template line 2: CONTROL takes \"text\" id class style x y cx cy"},
        {"DIALOG 1\nCAPTION \"open", "dialog template line 2: a quoted text is not closed"},
        {"DIALOG 1\nCONTROL \"x\" 1 NoSuchClass WS_VISIBLE 1 2 3 4",
         "dialog 1: no window class \"NoSuchClass\" for control 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogBoxFromText(c.text, HWND{}, demoProcedure), -1) << c.text;
        EXPECT_EQ(dialogError(), c.error);
    }
}

} // namespace
} // namespace win16

#include "win16/kernel/modules.h"

namespace win16 {
namespace {

// Ends with 5, which is not the id of OK, so the test can tell EndDialog's value from the button's
// id.
int16_t closeOnOk(HWND dialog, uint16_t message, uint16_t wParam, int32_t) {
    if (message == WM_COMMAND && wParam == IDOK) {
        EndDialog(dialog, 5);
        return 1;
    }
    // Gives 1 for WM_INITDIALOG, which leaves the first focus to the dialog manager, and 0 for the
    // rest.
    return message == WM_INITDIALOG;
}

TEST_F(DialogTest, DialogBoxReadsTheTemplateFromTheModulesResources) {
    HINSTANCE module = LoadLibrary(USER_TEST_MODULE);
    ASSERT_FALSE(loadFailed(module)) << describeLoadError(module, USER_TEST_MODULE);
    {
        // Only the first dialog needs input. The two calls after the block fail over their
        // templates before a dialog can wait for a key.
        ScriptScope scope("key Enter");
        EXPECT_EQ(DialogBox(module, 16001, HWND{}, closeOnOk), 5) << dialogError();
    }
    // Template 16002 is found but cannot be read, while 16003 is not in the module at all. Both
    // give -1, so the error text is what tells them apart.
    EXPECT_EQ(DialogBox(module, 16002, HWND{}, closeOnOk), -1);
    EXPECT_EQ(dialogError(), "dialog template line 2: SIZE takes two numbers");
    EXPECT_EQ(DialogBox(module, 16003, HWND{}, closeOnOk), -1);
    EXPECT_EQ(dialogError(), "no dialog template 16003 in the module");
    // Freed after the last call that reads its resources. A module left loaded would hold off a
    // later reset or change of the platform.
    FreeLibrary(module);
}

} // namespace
} // namespace win16
