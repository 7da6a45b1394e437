// Golden screenshots: the demo dialog as the screen shows it, checked against the reviewed
// pictures and their digests.
#include "user_fixture.h"

#include "tests/support/golden.h"
#include "win16/user/dialogs.h"
#include "win16/user/window.h"

#include <cstdio>
#include <string>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;
using zedova::testing::readPng;

// Runs a fixed dialog under a script that takes a screenshot and then presses Escape, reads the
// picture back from disk and checks it against a stored digest or at chosen pixels.
// goldenProcedure fills in the same contents on each run, so differences can only come from the
// script's keys or from the drawing. Both tests delete the old picture first, or one from an
// earlier run could pass for the new one.
constexpr const char* GOLDEN = R"(DIALOG 7
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 10 10
SIZE 120 64
CAPTION "Golden"
FONT 8 "Helv"
CONTROL "&Amount:" -1 Static SS_LEFT | WS_VISIBLE | WS_GROUP 6 8 30 10
CONTROL "" 100 Edit WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 40 6 30 12
CONTROL "Mode:" -1 Static SS_CENTER | WS_VISIBLE 6 24 40 8
CONTROL "&Pond" 200 Button BS_RADIOBUTTON | WS_VISIBLE | WS_TABSTOP 6 36 40 10
CONTROL "&Out" 201 Button BS_RADIOBUTTON | WS_VISIBLE 6 48 40 10
CONTROL "OK" 1 Button BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP 76 6 38 14
CONTROL "Cancel" 2 Button BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP 76 24 38 14
)";

// Leaves commands other than OK and Cancel unhandled, so edit notifications and radio clicks
// change nothing beyond what the controls do themselves.
int16_t goldenProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t) {
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dialog, 100, "-42");
        CheckRadioButton(dialog, 200, 201, 201);
        return 1;
    }
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, int16_t(wParam));
        return 1;
    }
    return 0;
}

class ScreenshotTest : public UserTest {};

TEST_F(ScreenshotTest, TheDemoDialogLooksAsReviewed) {
    struct Case {
        const char* name;
        const char* steps; // before the screenshot
    };
    const Case cases[] = {
        {"dialog_initial", ""},
        {"dialog_typed_and_tabbed", "key End\ntype 7\nkey Shift+Left\nkey Tab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(ZEDOVA_BUILD_DIR "/tests/") + c.name + ".png";
        std::remove(path.c_str());
        {
            // The steps are empty or end in a line break, so the screenshot command starts on its
            // own line. Escape comes after it and serves only to close the dialog.
            ScriptScope script(std::string(c.steps) + "screenshot " + path + " window\nkey Escape");
            EXPECT_EQ(dialogBoxFromText(GOLDEN, HWND{}, goldenProcedure), IDCANCEL)
                << inputFailure();
        }
        const Surface shot = readPng(path);
        ASSERT_FALSE(shot.pixels.empty()) << "no screenshot at " << path;
        // In this font a dialog unit is 1.5 pixels across and 1.625 down, so 120 x 64 units make a
        // client area of 180 x 104. The frame adds 8 pixels each way and the title bar another 18
        // in height.
        EXPECT_EQ(shot.width, 180 + 8);
        EXPECT_EQ(shot.height, 104 + 8 + 18);
        // The picture the script wrote, read back, against the reviewed one.
        zedova::testing::expectGolden(
            {ZEDOVA_SOURCE_DIR "/tests/win16/user/golden/digests.txt", "user-", 4}, c.name, shot);
    }
}

TEST_F(ScreenshotTest, TheScreenIsTheDesktopWithTheWindowsOverIt) {
    std::string path = ZEDOVA_BUILD_DIR "/tests/screen.png";
    std::remove(path.c_str());
    {
        ScriptScope script("screenshot " + path + "\nkey Escape");
        EXPECT_EQ(dialogBoxFromText(GOLDEN, HWND{}, goldenProcedure), IDCANCEL);
    }
    const Surface shot = readPng(path);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    auto at = [&](int x, int y) { return shot.at(x, y); };
    EXPECT_EQ(at(5, 5), 0x808080u) << "the desktop";
    // Ten units are 15 pixels across and 16.25, cut to 16, down, which puts the corner at 15, 16.
    // With a width of 188 the last column is 15 + 187 = 202, and 203 shows the desktop again.
    EXPECT_EQ(at(15, 16), 0x000000u) << "the dialog's frame at 10 x 10 dialog units";
    EXPECT_EQ(at(25, 22), 0x000080u) << "its title bar";
    EXPECT_EQ(at(15 + 187, 16), 0x000000u) << "its right edge, 188 pixels wide";
    EXPECT_EQ(at(15 + 188, 16), 0x808080u) << "just right of it";
}

} // namespace
} // namespace win16
