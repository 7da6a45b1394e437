// Scripts: what their steps deliver, and when; the errors that name a line.
#include "user_fixture.h"

#include "win16/display/scripted_input.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/script.h"
#include "win16/user/window.h"

#include <string>
#include <utility>
#include <vector>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

// Checks how the text of a script becomes timed events, and how those events reach an application
// through the input source. Some tests only call parseScript and compare its events or its error;
// the others install a scripted source and wait for input or messages until the script has run
// out. The window procedures leave what they saw in globals, which a test resets before it plays
// its script. A ScriptedInput made in a test is a local object, so the test takes it out with
// setInputSource(nullptr) before it goes out of scope.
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
        // Samples before it tests the button, so even a release at the first poll leaves one
        // entry. GetAsyncKeyState sets the top bit while the button is held, which makes its
        // signed result negative.
        do {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(window, &p);
            samples.push_back({p.x, GetTickCount()});
        } while (GetAsyncKeyState(VK_LBUTTON) < 0);
        // Set only once the loop has seen the release, which tells a finished drag from a
        // button-down that never arrived.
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
        // The comparison with 0 matters: GetMessage returns -1 when the script runs out, and a
        // plain truth test would loop on.
        while (GetMessage(&message, HWND{}, 0, 0) > 0) {
            DispatchMessage(&message);
        }
    }
    clearInputFailure();
    ASSERT_TRUE(releasedInLoop);
    // Cursor, clock and button are a poll each and a poll takes 1 ms, so a sample takes 3 ms: the
    // 310 ms up to the release give about 103 samples.
    ASSERT_GT(samples.size(), 100u);
    // The drag covers 180 pixels in 300 ms, 0.6 a millisecond. It starts at 110 on the screen, 10
    // in the window, so after 1 ms it is at 10.6, rounded to 11.
    EXPECT_EQ(samples.front().x, 11) << "the first poll after the button-down: 1 ms into the drag";
    EXPECT_EQ(samples.back().x, 190);
    for (size_t i = 1; i < samples.size(); ++i) {
        // The position may repeat, as it does while the cursor rests at 190 before the release;
        // the tick may not, since each poll moves the clock on.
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
    // The first move falls at 500 and takes 10 ms, the second wait adds 1000, so the second move
    // falls at 1510.
    ScriptScope script("wait 500\nmove 3 4\nwait 1000\nmove 5 6\n");
    uint32_t before = GetTickCount();
    MSG message;
    // A single call plays the whole script: neither move gives it a message to return, so it goes
    // on waiting until no step is left.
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
        // Unsigned subtraction carries over the wrap: from 0xFFFFFFFF the clock reaches 499 after
        // 500 ms, and 499 - 0xFFFFFFFF is 500 again in 32 bits.
        EXPECT_EQ(uint32_t(input.now() - first), 500u) << "the clock jumps to the first move";
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 3);
        ASSERT_TRUE(input.waitForInput());
        EXPECT_EQ(uint32_t(input.now() - first), 1000u + 500u + 10u) << "and then to the second";
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 5);
        EXPECT_FALSE(input.waitForInput());
        // Has to happen before the input dies at the end of this round. The loop below then
        // empties the queue, so that the next start value begins without leftover messages.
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
    // Comments and blank lines count towards the line number, so the third line is named in the
    // second case. A button left down is reported at its own line, not at the end of the script.
    // Modifiers are compared by meaning and without regard to case, and the message quotes the
    // second spelling as it was written.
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
        {"screenshot shot.jpg window",
         "script line 1: screenshot \"shot.jpg\": a screenshot is a PNG; name it .png"},
        {"move 1 1\ndown\nmove 5 5", "script line 2: the button goes down here and never comes up"},
        {"key Ctrl+Control+A", "script line 1: the modifier \"Control\" is given twice"},
        {"key Shift+Alt+shift+Tab", "script line 1: the modifier \"shift\" is given twice"},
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
    // The click moves at 0, presses at 10 and releases at 20, so the key step starts at 30. It
    // takes 10 ms as well, which puts the down at 40; 10 for that and 40 of hold bring the up to
    // 90.
    ASSERT_TRUE(parseScript("click 5 6\nkey Shift+Tab\ndown\nhold 40\nup", &script, &error))
        << error;
    using Kind = ScriptEvent::Kind;
    struct Expected {
        Kind kind;
        uint32_t at;
        uint16_t key;
        bool down;
    };
    // Modifiers go down before their key and come up after it, in the reverse order, so Tab is
    // pressed and released while Shift is held. The position of the move is not compared.
    const Expected expected[] = {
        {Kind::Move, 0, 0, false},        {Kind::Button, 10, 0, true},
        {Kind::Button, 20, 0, false},     {Kind::Key, 30, VK_SHIFT, true},
        {Kind::Key, 30, VK_TAB, true},    {Kind::Key, 31, VK_TAB, false},
        {Kind::Key, 31, VK_SHIFT, false}, {Kind::Button, 40, 0, true},
        {Kind::Button, 90, 0, false},
    };
    // Must stop the test on a mismatch, since the loop below indexes the events by the expected
    // count.
    ASSERT_EQ(script.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(script.events[i].at, expected[i].at) << i;
        EXPECT_EQ(script.events[i].virtualKey, expected[i].key) << i;
        EXPECT_EQ(script.events[i].down, expected[i].down) << i;
    }
    EXPECT_EQ(script.length, 100u);
}

std::string repeated(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

// Lines that would cost without bound, wrap a number, or put raw bytes into a message.
TEST_F(ScriptTest, HostileLinesAreRefusedWithQuotedText) {
    struct Case {
        // A std::string and not a pointer, because one case holds a zero byte in its middle and a
        // C string would end there. Such cases give their length: 9 bytes for the one with the
        // zero byte.
        std::string text;
        const char* error;
    };
    // Several cases sit one step past a limit: 32768 for a position, 60001 for a drag, 1001
    // characters to type. The long key line comes to 4 + 16000 * 5 + 1 = 80005 bytes.
    const Case cases[] = {
        {"click @70000 1 2", "script line 1: \"@70000\" is not a control id (ids are 16-bit)"},
        {"click @-32769 1 2", "script line 1: \"@-32769\" is not a control id (ids are 16-bit)"},
        {"move 32768 0", "script line 1: \"32768\" is not a position (-32768 to 32767)"},
        {"move 0 -40000", "script line 1: \"-40000\" is not a position (-32768 to 32767)"},
        {"drag 0 0 5 5 2147483647", "script line 1: a drag lasts at most 60000 ms, not 2147483647"},
        {"drag 0 0 5 5 60001", "script line 1: a drag lasts at most 60000 ms, not 60001"},
        {"wait 2147483647\nwait 1",
         "script line 2: the script would last longer than 2147483647 ms"},
        {std::string("\x7F"
                     "ELF\x02\x01",
                     6),
         "script line 1: unknown step \"\\x7FELF\\x02\\x01\""},
        {std::string("move\0 1 2", 9), "script line 1: unknown step \"move\\x00\""},
        {"key \x1B[2J", "script line 1: unknown key \"\\x1B[2J\""},
        {"type \"a\x01\"", "script line 1: the keyboard cannot type \"\\x01\""},
        {"key Shift+\"A", "script line 1: unknown key \"\\\"A\""},
        {"wait 1\nkey " + repeated("Ctrl+", 16000) + "A",
         "script line 2: a line holds at most 4096 bytes, not 80005"},
        {"type " + std::string(1001, 'x'),
         "script line 1: type takes at most 1000 characters, not 1001 (split the text over "
         "several steps)"},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(parseScript(c.text, &script, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// The longest lines the bounds let through still parse: every modifier once, a full type step.
TEST_F(ScriptTest, StepsAtTheirBoundsAreTaken) {
    Script script;
    std::string error;
    // The comment line is exactly 4096 bytes, 2 + 4094, the most a line may hold.
    const std::string text =
        "key Ctrl+Shift+Alt+Tab\ntype " + std::string(1000, 'x') + "\n# " + std::string(4094, '#');
    ASSERT_TRUE(parseScript(text, &script, &error)) << error;
    // Three modifiers and Tab, each down and up, make 8; each x needs no Shift and adds only its
    // own two events.
    EXPECT_EQ(script.events.size(), 8u + 1000u * 2u);
}

std::vector<std::pair<uint16_t, uint16_t>> keysTaken; // message, key

int32_t keyRecorder(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    // Key messages end here; the rest get their default handling.
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        keysTaken.emplace_back(message, wParam);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Events due at one moment are delivered one after another, however many there are: queueing
// each reads the clock, which must not deliver the next from inside (that nested a call a
// event, overflowing the stack, and queued the events of a moment last first).
TEST_F(ScriptTest, EventsDueAtOneMomentArriveInTheirOrderWithoutNesting) {
    WNDCLASS windowClass;
    windowClass.windowProc = keyRecorder;
    windowClass.className = "KeyRecorder";
    ASSERT_TRUE(RegisterClass(&windowClass));
    HWND window = CreateWindow("KeyRecorder", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, HWND{}, 0,
                               HINSTANCE{}, nullptr);
    // Key messages go to the window with the focus; without this the recorder would not receive
    // them.
    SetFocus(window);
    Script script;
    constexpr size_t COUNT = 200000; // far deeper than a thread's stack takes nested
    for (size_t i = 0; i < COUNT; ++i) {
        ScriptEvent event;
        event.kind = ScriptEvent::Kind::Key;
        // Runs through the 26 letters pressed, then the same 26 released: event 0 is A down, event
        // 26 is A up, event 52 is A down again. Neighbours always differ, so a swap shows. No
        // event sets its time, which makes them all due at once.
        event.virtualKey = uint16_t('A' + i % 26);
        event.down = (i / 26) % 2 == 0;
        event.line = 1;
        script.events.push_back(event);
    }
    // Set by hand, as these events do not come from parseScript.
    script.length = 10;
    keysTaken.clear();
    {
        // Starts at the clock's present reading, so that time does not jump when the source
        // changes.
        ScriptedInput input(script, inputSource().now());
        setInputSource(&input);
        MSG message;
        while (input.waitForInput()) {
            // Empties the queue before the next wait, so the recorder gets the messages in the
            // order they were queued.
            while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
                DispatchMessage(&message);
            }
        }
        setInputSource(nullptr);
        EXPECT_TRUE(input.failure().empty()) << input.failure();
    }
    clearInputFailure();
    ASSERT_EQ(keysTaken.size(), COUNT);
    size_t outOfOrder = 0;
    // Gives up after five differences; one lost or swapped event early on could otherwise print a
    // failure for nearly all 200000.
    for (size_t i = 0; i < COUNT && outOfOrder < 5; ++i) {
        const uint16_t message = (i / 26) % 2 == 0 ? WM_KEYDOWN : WM_KEYUP;
        const uint16_t key = uint16_t('A' + i % 26);
        if (keysTaken[i] != std::pair(message, key)) {
            ADD_FAILURE() << "event " << i << ": message " << keysTaken[i].first << " key "
                          << keysTaken[i].second << ", not " << message << " key " << key;
            ++outOfOrder;
        }
    }
    DestroyWindow(window);
    UnregisterClass("KeyRecorder", HINSTANCE{});
}

// Ids take all 16 bits, and positions the whole 16-bit range, at both ends.
TEST_F(ScriptTest, SixteenBitIdsAndPositionsAreTaken) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("click @65535 -32768 32767\nmove @-32768 0 0", &script, &error))
        << error;
    ASSERT_EQ(script.events.size(), 4u);
    // An id may be written signed or unsigned, from -32768 to 65535. The field keeps both ends as
    // written, so it has to be wider than 16 bits. The click takes events 0 to 2, which makes the
    // move event 3.
    EXPECT_EQ(script.events[0].to.control, 65535);
    EXPECT_EQ(script.events[0].to.x, -32768);
    EXPECT_EQ(script.events[0].to.y, 32767);
    EXPECT_EQ(script.events[3].to.control, -32768);
}

// A drag of the longest length is one event however long it lasts, and plays every step: a
// waiting application is woken once a millisecond along the line.
TEST_F(ScriptTest, ALongDragIsOneEventPlayedAMoveAMillisecond) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("drag 600 0 0 400 60000", &script, &error)) << error;
    using Kind = ScriptEvent::Kind;
    ASSERT_EQ(script.events.size(), 4u);
    EXPECT_EQ(script.events[0].kind, Kind::Move);
    EXPECT_EQ(script.events[1].kind, Kind::Button);
    EXPECT_EQ(script.events[2].kind, Kind::Move);
    // The button goes down at 10 and the first step follows 1 ms later. The last of the 60000
    // steps falls at 60010, the release 10 ms after it at 60020, and the script ends another 10 ms
    // on.
    EXPECT_EQ(script.events[2].at, 11u);
    EXPECT_EQ(script.events[2].steps, 60000);
    EXPECT_EQ(script.events[3].kind, Kind::Button);
    EXPECT_EQ(script.events[3].at, 60020u);
    EXPECT_EQ(script.length, 60030u);

    ScriptedInput input(script);
    setInputSource(&input);
    int wakes = 0;
    int steadyWakes = 0; // a millisecond after the one before
    uint32_t previous = 0;
    // The line covers 600 pixels in 60000 steps, so most steps leave the cursor on the same pixel;
    // each must still wake the waiting application.
    while (input.waitForInput()) {
        ++wakes;
        // Counts neither the button, 10 ms after the first move, nor the release, 10 ms after the
        // last step.
        steadyWakes += input.now() == previous + 1;
        previous = input.now();
        MSG message;
        while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
        }
    }
    POINT last;
    // Read while the script's source is still installed, since the cursor's position comes from
    // it.
    GetCursorPos(&last);
    setInputSource(nullptr);
    EXPECT_TRUE(input.failure().empty()) << input.failure();
    EXPECT_EQ(wakes, 1 + 1 + 60000 + 1) << "the first move, the button, each step, the release";
    EXPECT_EQ(steadyWakes, 60000) << "each step, the first a millisecond after the button";
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 400);
    clearInputFailure();
}

} // namespace
} // namespace win16
