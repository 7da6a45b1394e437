// The windowed message box: shown when an input source is set, answered by keys and clicks.
#include "user_fixture.h"

#include "win16/user/dialogs.h"
#include "win16/user/message_box.h"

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
