// The message queue: order of posted messages, input and paint; queue status; translation.
#include "user_fixture.h"

#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <vector>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

// Checks the order in which messages are handed out, the two words of the queue status and the
// characters made from keys. SetUp gives each test a window whose procedure notes messages in the
// shared vector seen and passes them on to DefWindowProc. The tests fill the queue by posting, by
// a script or by delivering input directly, dispatch until nothing is left and compare seen with
// the expected order. SetUp empties seen last, so messages sent while the window is created do not
// count.
std::vector<uint16_t> seen;

int32_t recorder(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    // WM_KEYFIRST and above takes in the keyboard, the mouse and WM_USER; lower messages such as
    // WM_SETFOCUS stay out, WM_PAINT apart, and so do not disturb the expected lists.
    if (message >= WM_KEYFIRST || message == WM_PAINT) {
        seen.push_back(message);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class QueueTest : public UserTest {
  protected:
    void SetUp() override {
        WNDCLASS windowClass;
        windowClass.windowProc = recorder;
        windowClass.className = "Recorder";
        // A system colour is given as its number plus one, because a zero brush would mean no
        // background.
        windowClass.background = HBRUSH(COLOR_WINDOW + 1);
        RegisterClass(&windowClass);
        window = CreateWindow("recorder", "", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, HWND{}, 0,
                              HINSTANCE{}, nullptr);
        ASSERT_TRUE(IsWindow(window));
        seen.clear();
    }
    void TearDown() override {
        DestroyWindow(window);
        EXPECT_TRUE(UnregisterClass("RECORDER", HINSTANCE{}));
        UserTest::TearDown();
    }
    // Dispatches until the input ends; the script scope makes that an error, not a hang.
    void runUntilInputEnds() {
        MSG message;
        int16_t got;
        // The result is signed: 0 stands for WM_QUIT and -1 for an error, and both end the loop.
        // The check after it accepts only the error.
        while ((got = GetMessage(&message, HWND{}, 0, 0)) > 0) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        EXPECT_EQ(got, -1);
        EXPECT_NE(inputFailure(), "");
    }
    HWND window{};
};

TEST_F(QueueTest, PostedComeBeforeInputAndPaintComesOnlyWhenTheQueueIsEmpty) {
    ScriptScope script("key A\n");
    PostMessage(window, WM_USER + 1, 0, 0);
    PostMessage(window, WM_USER + 2, 0, 0);
    runUntilInputEnds();
    // The window was invalid from the start, yet paints only after both posted messages; the
    // scripted key arrives when the queue is empty and the application waits.
    std::vector<uint16_t> expected = {WM_USER + 1, WM_USER + 2, WM_PAINT,
                                      WM_KEYDOWN,  WM_CHAR,     WM_KEYUP};
    EXPECT_EQ(seen, expected);
}

TEST_F(QueueTest, InputWaitingBeforeAPaintIsTakenFirst) {
    MSG message;
    // Takes out what creating the window left behind, its first paint included.
    while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
        DispatchMessage(&message);
    }
    seen.clear();
    InvalidateRect(window, nullptr, true);
    SetFocus(window);
    deliverKey('B', true);
    deliverKey('B', false);
    // Posted after both keys, yet expected ahead of them.
    PostMessage(window, WM_USER, 0, 0);
    // This loop does not call TranslateMessage, so no WM_CHAR stands between the key down and the
    // key up.
    while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        DispatchMessage(&message);
    }
    std::vector<uint16_t> expected = {WM_USER, WM_KEYDOWN, WM_KEYUP, WM_PAINT};
    EXPECT_EQ(seen, expected);
    SetFocus(HWND{});
}

TEST_F(QueueTest, QueueStatusTellsWhatIsThereInTheHighWordAndWhatIsNewInTheLowWord) {
    MSG message;
    while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
        DispatchMessage(&message);
    }
    // Asking for the status also wipes the marks for new input, so the next call starts from
    // nothing.
    GetQueueStatus(QS_ALLINPUT);
    EXPECT_EQ(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON), 0u);

    SetFocus(window);
    deliverKey('C', false); // a key up alone: a key message, but no key down waits
    uint32_t status = GetQueueStatus(QS_KEY | QS_MOUSEBUTTON);
    EXPECT_EQ(HIWORD(int32_t(status)), QS_KEY);
    EXPECT_EQ(LOWORD(int32_t(status)), QS_KEY);
    // The filter lets only WM_KEYDOWN through and a key up is waiting, so nothing is found, and
    // PM_NOREMOVE leaves the queue as it was.
    EXPECT_FALSE(PeekMessage(&message, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD));
    // Seen once, the kind is no longer new but still there.
    status = GetQueueStatus(QS_KEY | QS_MOUSEBUTTON);
    EXPECT_EQ(HIWORD(int32_t(status)), QS_KEY);
    EXPECT_EQ(LOWORD(int32_t(status)), 0);

    deliverMouseMove(20, 20);
    deliverButton(true);
    deliverButton(false);
    status = GetQueueStatus(QS_KEY | QS_MOUSEBUTTON);
    EXPECT_EQ(HIWORD(int32_t(status)), QS_KEY | QS_MOUSEBUTTON) << "mouse moves are cut by flags";
    ASSERT_TRUE(PeekMessage(&message, HWND{}, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    EXPECT_EQ(message.window, window);
    // The mouse is at 20, 20 on the screen and the window has no frame, so the client position is
    // 20 - 10 = 10 both ways.
    EXPECT_EQ(message.lParam, MAKELONG(10, 10)) << "client coordinates of the window at 10, 10";
    while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
        DispatchMessage(&message);
    }
    EXPECT_EQ(HIWORD(int32_t(GetQueueStatus(QS_ALLINPUT))), 0);
    SetFocus(HWND{});
}

TEST_F(QueueTest, TranslateMessageMakesCharactersWithShiftCtrlAndAlt) {
    struct Case {
        const char* script;
        uint16_t message;
        uint16_t character;
    };
    // Ctrl with a letter gives its place in the alphabet, 22 for V. Alt+P stays lower-case because
    // Shift is not held.
    const Case cases[] = {
        {"type a", WM_CHAR, 'a'},       {"type A", WM_CHAR, 'A'},    {"type -", WM_CHAR, '-'},
        {"type +", WM_CHAR, '+'},       {"key Ctrl+V", WM_CHAR, 22}, {"key Backspace", WM_CHAR, 8},
        {"key Alt+P", WM_SYSCHAR, 'p'}, {"key Enter", WM_CHAR, 13},
    };
    SetFocus(window);
    for (const Case& c : cases) {
        ScriptScope script(c.script);
        MSG message;
        std::vector<MSG> characters;
        while (GetMessage(&message, HWND{}, 0, 0) > 0) {
            // Leaves the key message as it is and queues the character as a message of its own,
            // which the check below catches on a later turn.
            TranslateMessage(&message);
            if (message.message == WM_CHAR || message.message == WM_SYSCHAR) {
                characters.push_back(message);
            }
            DispatchMessage(&message);
        }
        // Shift, Ctrl and Alt must add no characters of their own. The assertion also guards the
        // index below.
        ASSERT_EQ(characters.size(), 1u) << c.script;
        EXPECT_EQ(characters[0].message, c.message) << c.script;
        EXPECT_EQ(characters[0].wParam, c.character) << c.script;
    }
    SetFocus(HWND{});
}

TEST_F(QueueTest, SendMessageCallsTheProcedureAtOnce) {
    seen.clear();
    SendMessage(window, WM_USER + 7, 0, 0);
    // No message loop runs here, so the entry can only come from a direct call.
    EXPECT_EQ(seen, std::vector<uint16_t>{WM_USER + 7});
    EXPECT_EQ(SendMessage(HWND(0x7777), WM_USER, 0, 0), 0);
}

} // namespace
} // namespace win16
