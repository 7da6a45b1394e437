// Scripts: what their steps deliver, and when; the errors that name a line.
#include "user_fixture.h"

#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/script.h"
#include "win16/user/window.h"

#include <vector>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

struct Sample {
    int x;
    uint32_t tick;
};
std::vector<Sample> samples;
bool releasedInLoop = false;

// Follows the mouse the way a slider does: inside the button-down message, polling the
// cursor, the clock and the button, neither yielding nor dispatching.
int32_t tracker(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == WM_LBUTTONDOWN) {
        SetCapture(window);
        do {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(window, &p);
            samples.push_back({p.x, GetTickCount()});
        } while (GetAsyncKeyState(VK_LBUTTON) < 0);
        releasedInLoop = true;
        ReleaseCapture();
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class ScriptTest : public UserTest {};

TEST_F(ScriptTest, APollingLoopSeesADragArriveInOrderAsTheClockAdvances) {
    WNDCLASS windowClass;
    windowClass.windowProc = tracker;
    windowClass.className = "Tracker";
    ASSERT_TRUE(RegisterClass(&windowClass));
    HWND window = CreateWindow("Tracker", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 40, HWND{}, 0,
                               HINSTANCE{}, nullptr);
    samples.clear();
    releasedInLoop = false;
    {
        ScriptScope script("drag 110 120 290 120 300\n");
        MSG message;
        while (GetMessage(&message, HWND{}, 0, 0) > 0) {
            DispatchMessage(&message);
        }
    }
    clearInputFailure();
    ASSERT_TRUE(releasedInLoop);
    ASSERT_GT(samples.size(), 100u);
    EXPECT_EQ(samples.front().x, 11) << "the first poll after the button-down: 1 ms into the drag";
    EXPECT_EQ(samples.back().x, 190);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GE(samples[i].x, samples[i - 1].x) << "sample " << i;
        EXPECT_GT(samples[i].tick, samples[i - 1].tick) << "sample " << i;
    }
    // 300 ms of movement, then 10 ms before the release: each sample is three polls.
    uint32_t span = samples.back().tick - samples.front().tick;
    EXPECT_GE(span, 300u);
    EXPECT_LE(span, 320u);
    DestroyWindow(window);
    UnregisterClass("tracker", HINSTANCE{});
}

TEST_F(ScriptTest, TheClockJumpsToTheNextStepWhenTheApplicationWaits) {
    ScriptScope script("wait 500\nmove 3 4\nwait 1000\nmove 5 6\n");
    uint32_t before = GetTickCount();
    MSG message;
    ASSERT_EQ(GetMessage(&message, HWND{}, 0, 0), -1) << "moves over the desktop go nowhere";
    uint32_t after = GetTickCount();
    EXPECT_EQ(after - before, 1000u + 500u + 10u + 1u) << "both waits, the step after the "
                                                          "first move, and this poll";
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
    clearInputFailure();
}

TEST_F(ScriptTest, AScriptPlaysTheSameAcrossTheWrapOfTheTickCount) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("wait 500\nmove 3 4\nwait 1000\nmove 5 6\n", &script, &error));
    // No wrap, a wrap between the two moves, a wrap at the first poll.
    for (uint32_t first : {0x7FFFFFFFu, 0xFFFFFFFFu - 700u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(first);
        ScriptedInput input(script, first);
        setInputSource(&input);
        ASSERT_TRUE(input.waitForInput());
        EXPECT_EQ(uint32_t(input.now() - first), 500u) << "the clock jumps to the first move";
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 3);
        ASSERT_TRUE(input.waitForInput());
        EXPECT_EQ(uint32_t(input.now() - first), 1000u + 500u + 10u) << "and then to the second";
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 5);
        EXPECT_FALSE(input.waitForInput());
        setInputSource(nullptr);
        MSG message;
        while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
        }
    }
    clearInputFailure();
}

TEST_F(ScriptTest, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"move 1 2\nclik 3 4", "script line 2: unknown step \"clik\""},
        {"# comment\n\nmove 1", "script line 3: expected a position: X Y or @ID X Y"},
        {"click @x 1 2", "script line 1: \"@x\" is not a control id"},
        {"key Hyper+A", "script line 1: unknown modifier \"Hyper\""},
        {"key F13", "script line 1: unknown key \"F13\""},
        {"type ä", "script line 1: the keyboard cannot type \"\xC3\""},
        {"hold 100", "script line 1: hold needs the button down"},
        {"wait -5", "script line 1: expected a time in milliseconds"},
        {"move 1 2 3", "script line 1: too many words"},
        {"screenshot a.png b",
         "script line 1: screenshot takes a file name and optionally \"window\""},
        {"move 1 1\ndown\nmove 5 5", "script line 2: the button goes down here and never comes up"},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(parseScript(c.text, &script, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ScriptTest, StepsBecomeTimedEvents) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("click 5 6\nkey Shift+Tab\ndown\nhold 40\nup", &script, &error))
        << error;
    using Kind = ScriptEvent::Kind;
    struct Expected {
        Kind kind;
        uint32_t at;
        uint16_t key;
        bool down;
    };
    const Expected expected[] = {
        {Kind::Move, 0, 0, false},        {Kind::Button, 10, 0, true},
        {Kind::Button, 20, 0, false},     {Kind::Key, 30, VK_SHIFT, true},
        {Kind::Key, 30, VK_TAB, true},    {Kind::Key, 31, VK_TAB, false},
        {Kind::Key, 31, VK_SHIFT, false}, {Kind::Button, 40, 0, true},
        {Kind::Button, 90, 0, false},
    };
    ASSERT_EQ(script.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(script.events[i].at, expected[i].at) << i;
        EXPECT_EQ(script.events[i].virtualKey, expected[i].key) << i;
        EXPECT_EQ(script.events[i].down, expected[i].down) << i;
    }
    EXPECT_EQ(script.length, 100u);
}

} // namespace
} // namespace win16
