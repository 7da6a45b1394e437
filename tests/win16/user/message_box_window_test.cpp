// The windowed message box: shown when an input source is set, answered by keys and clicks.
#include "user_fixture.h"

#include "tests/support/golden.h"
#include "win16/user/dialog_template.h"
#include "win16/user/dialogs.h"
#include "win16/user/message_box.h"

#include <cstdio>
#include <string>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

class MessageBoxWindowTest : public UserTest {};

TEST_F(MessageBoxWindowTest, TheBoxIsAModalWindowAnsweredByItsButtons) {
    struct Case {
        const char* script;
        uint16_t style;
        int16_t answer;
    };
    const Case cases[] = {
        {"screenshot " ZEDOVA_BUILD_DIR "/tests/message_box.png window\nkey Enter",
         MB_OK | MB_ICONSTOP, IDOK},
        {"key Escape\nkey Enter", MB_OK, IDOK}, // no Cancel button: Escape does nothing
        {"key Escape", MB_OKCANCEL, IDCANCEL},
        {"key Tab\nkey Space", MB_OKCANCEL, IDCANCEL},
        {"click @1 4 4", MB_OKCANCEL | MB_ICONSTOP, IDOK},
    };
    for (const Case& c : cases) {
        clearRecordedMessageBoxes();
        ScriptScope script(c.script);
        EXPECT_EQ(MessageBox(HWND{}, "Out of paper.\rTry again.", "Printer", c.style), c.answer)
            << c.script << inputFailure();
        ASSERT_EQ(recordedMessageBoxes().size(), 1u) << "the box is recorded as well";
        EXPECT_EQ(recordedMessageBoxes()[0].caption, "Printer");
    }
}

TEST_F(MessageBoxWindowTest, TheStopIconSitsOnTheBoxBackgroundAsReviewed) {
    const std::string shot = ZEDOVA_BUILD_DIR "/tests/message_box_stop.png";
    std::remove(shot.c_str());
    {
        ScriptScope script("screenshot " + shot + " window\nkey Enter");
        EXPECT_EQ(MessageBox(HWND{}, "Out of paper.\rTry again.", "Printer", MB_OK | MB_ICONSTOP),
                  IDOK)
            << inputFailure();
    }
    const Surface picture = zedova::testing::readPng(shot);
    ASSERT_GT(picture.width, 0) << "no screenshot at " << shot;

    // The icon's 32 x 32 pixels lie 8 x 8 dialog units into the client area. Round the sign,
    // they show what the client area's corner shows: the window colour (white either way round).
    const PixelRect frame = insetsForStyle(WS_POPUP | WS_CAPTION | DS_MODALFRAME, true);
    const uint32_t background = picture.at(frame.left, frame.top);
    EXPECT_EQ(background, GetSysColor(COLOR_WINDOW));
    const int left = frame.left + dialogUnitsToPixelsX(8);
    const int top = frame.top + dialogUnitsToPixelsY(8);
    int faced = 0; // pixels in the button face, as the box's background once was
    for (int y = top; y < top + 32; ++y) {
        for (int x = left; x < left + 32; ++x) {
            faced += picture.at(x, y) == GetSysColor(COLOR_BTNFACE);
        }
    }
    EXPECT_EQ(faced, 0);
    for (int corner = 0; corner < 4; ++corner) {
        const int x = left + (corner & 1) * 31;
        const int y = top + (corner >> 1) * 31;
        EXPECT_EQ(picture.at(x, y), background) << "the icon's corner at " << x << ", " << y;
    }
    zedova::testing::expectGolden(
        {ZEDOVA_SOURCE_DIR "/tests/win16/user/golden/digests.txt", "user-", 4}, "message_box_stop",
        picture);
}

TEST_F(MessageBoxWindowTest, AScriptEndingInTheBoxIsAnErrorNotAHang) {
    ScriptScope script("wait 5");
    EXPECT_EQ(MessageBox(HWND{}, "Stuck?", "Question", MB_OK), 0);
    EXPECT_NE(inputFailure().find("\"Question\""), std::string::npos) << inputFailure();
    clearInputFailure();
}

TEST_F(MessageBoxWindowTest, WithoutAnInputSourceTheBoxStaysHeadless) {
    setInputSource(nullptr);
    EXPECT_EQ(MessageBox(HWND{}, "Headless", "Note", MB_OK), IDOK);
    EXPECT_EQ(activeDialog(), HWND{});
}

} // namespace
} // namespace win16
