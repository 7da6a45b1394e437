// The caret's blinking on a logical clock: the edit control's bar turns off and on again by the
// blink time as the message loop runs, its pixels restored exactly; typing, moving the caret
// and painting show it at once; hiding counts; a scripted run's clock never blinks it.
#include "user_fixture.h"

#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/caret.h"
#include "win16/user/controls.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win16 {
namespace {

using testing::ScriptScope;
using testing::UserTest;

// No input; a tick count of its own and a blink clock that moves only when the test moves it.
class LogicalClock final : public InputSource {
  public:
    uint32_t poll() override { return ++ticks; }
    uint32_t now() override { return ticks; }
    bool waitForInput() override { return false; }
    std::string ended() const override { return "no input in this test"; }
    uint32_t blinkTicks() override { return blink; }
    uint32_t ticks = 0;
    uint32_t blink = 0; // [ms]
};

// A control's client area, pixel by pixel.
std::vector<COLORREF> pixelsOf(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    std::vector<COLORREF> pixels;
    HDC context = GetDC(control);
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            pixels.push_back(GetPixel(context, x, y));
        }
    }
    ReleaseDC(control, context);
    return pixels;
}

class CaretTest : public UserTest {
  protected:
    void SetUp() override {
        blinkTimeBefore = GetCaretBlinkTime();
        setInputSource(&clock);
        WNDCLASS windowClass;
        windowClass.windowProc = DefWindowProc;
        windowClass.className = "CaretParent";
        windowClass.background = HBRUSH(COLOR_WINDOW + 1);
        ASSERT_TRUE(RegisterClass(&windowClass));
        top = CreateWindow("CaretParent", "", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, HWND{}, 0,
                           HINSTANCE{}, nullptr);
        // The box under test, and a twin with the same text that never has the focus: the two
        // differ only by the caret.
        edit = CreateWindow("Edit", "204", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 60, 20, top,
                            1, HINSTANCE{}, nullptr);
        twin = CreateWindow("Edit", "204", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 40, 60, 20, top,
                            2, HINSTANCE{}, nullptr);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 1));
        runLoop();
    }
    void TearDown() override {
        DestroyWindow(top);
        UnregisterClass("CaretParent", HINSTANCE{});
        setInputSource(nullptr);
        SetCaretBlinkTime(blinkTimeBefore);
        UserTest::TearDown();
    }
    // The message loop with nothing but paint to do: what an idle dialog runs.
    static void runLoop() {
        MSG message;
        while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
            DispatchMessage(&message);
        }
    }
    // The blink clock moved to `at`, then the loop run.
    void runAt(uint32_t at) {
        clock.blink = at;
        runLoop();
    }
    // The box's pixels that differ from its twin's: where the caret is drawn.
    struct Bar {
        int count = 0;     // pixels
        int column = -1;   // the leftmost
        bool solid = true; // each one the inverse of the twin's
        bool sameColumn = true;
    };
    Bar bar() const {
        std::string text(32, '\0');
        GetWindowText(edit, text.data(), int16_t(text.size()));
        SetWindowText(twin, text.c_str());
        runLoop();
        const std::vector<COLORREF> mine = pixelsOf(edit);
        const std::vector<COLORREF> theirs = pixelsOf(twin);
        RECT area;
        GetClientRect(edit, &area);
        Bar b;
        for (size_t i = 0; i < mine.size(); ++i) {
            if (mine[i] == theirs[i]) {
                continue;
            }
            const int x = int(i % size_t(area.right));
            b.sameColumn = b.sameColumn && (b.column < 0 || b.column == x);
            b.column = b.column < 0 ? x : b.column;
            b.solid = b.solid && mine[i] == (theirs[i] ^ 0xFFFFFFu);
            ++b.count;
        }
        return b;
    }
    static int fontHeight(HWND control) {
        HDC context = GetDC(control);
        TEXTMETRIC metrics;
        GetTextMetrics(context, &metrics);
        ReleaseDC(control, context);
        return metrics.tmHeight;
    }
    void expectShown(const std::string& when) const {
        const Bar b = bar();
        EXPECT_EQ(b.count, fontHeight(edit)) << "the caret is not shown " << when;
        EXPECT_TRUE(b.sameColumn && b.solid) << "the caret is not a whole inverted bar " << when;
    }
    void expectOff(const std::string& when) const {
        EXPECT_EQ(bar().count, 0) << "the caret's pixels are not restored " << when;
    }

    LogicalClock clock;
    uint16_t blinkTimeBefore = 0;
    HWND top{}, edit{}, twin{};
};

TEST_F(CaretTest, BlinksOnceABlinkTimeAndRestoresItsPixelsExactly) {
    for (const uint16_t period : {uint16_t(530), uint16_t(200), uint16_t(1)}) {
        SCOPED_TRACE("blink time " + std::to_string(period));
        SetCaretBlinkTime(period);
        EXPECT_EQ(GetCaretBlinkTime(), period);
        // Shown afresh now: the blink time counts from here.
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 1));
        const uint32_t from = clock.blink;
        const std::vector<COLORREF> shown = pixelsOf(edit);
        expectShown("at the start");
        for (int cycle = 0; cycle < 3; ++cycle) {
            const uint32_t start = from + uint32_t(2 * cycle) * period;
            runAt(start + period - 1);
            EXPECT_EQ(pixelsOf(edit), shown) << "off before the blink time passed";
            runAt(start + period);
            expectOff("after one blink time");
            runAt(start + 2 * period - 1);
            expectOff("before the next blink time");
            runAt(start + 2 * period);
            EXPECT_EQ(pixelsOf(edit), shown) << "not back exactly after two blink times";
        }
    }
}

TEST_F(CaretTest, TypingMovingOrPaintingShowsTheCaretAtOnceAndTheBlinkCountsAfresh) {
    struct Case {
        const char* what;
        int from; // the caret before it, in "204"
        std::function<void(HWND)> act;
        int caret; // and after
    };
    const Case cases[] = {
        {"a character typed", 1, [](HWND e) { SendMessage(e, WM_CHAR, '7', 0); }, 2},
        {"Backspace", 1, [](HWND e) { SendMessage(e, WM_CHAR, '\b', 0); }, 0},
        {"Left", 1, [](HWND e) { SendMessage(e, WM_KEYDOWN, VK_LEFT, 0); }, 0},
        {"End", 1, [](HWND e) { SendMessage(e, WM_KEYDOWN, VK_END, 0); }, 3},
        {"Right at the end, no move", 3, [](HWND e) { SendMessage(e, WM_KEYDOWN, VK_RIGHT, 0); },
         3},
        {"the program's EM_SETSEL", 1, [](HWND e) { SendMessage(e, EM_SETSEL, 0, MAKELONG(2, 2)); },
         2},
        {"the program's text", 2, [](HWND e) { SetWindowText(e, "55"); }, 0},
        {"a paint of the box", 1, [](HWND e) { InvalidateRect(e, nullptr, true); }, 1},
    };
    const uint16_t period = GetCaretBlinkTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowText(edit, "204");
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(c.from, c.from));
        runLoop();                   // painted (which shows the caret afresh too)
        runAt(clock.blink + period); // then in the off half of its blink
        expectOff("in the off half");
        runAt(clock.blink + period / 2); // still in it
        expectOff("halfway through the off half");
        c.act(edit);
        runLoop(); // the box repaints
        expectShown("after " + std::string(c.what));
        const int32_t selection = SendMessage(edit, EM_GETSEL, 0, 0);
        EXPECT_EQ(LOWORD(selection), c.caret);
        POINT at{};
        GetCaretPos(&at);
        EXPECT_EQ(at.x, bar().column) << "the caret's position is where it is drawn";
        const uint32_t acted = clock.blink;
        runAt(acted + period - 1);
        expectShown("a whole blink time after " + std::string(c.what));
        runAt(acted + period);
        expectOff("a blink time after " + std::string(c.what));
    }
}

TEST_F(CaretTest, HidingCountsAndAHiddenCaretNeitherBlinksNorWaits) {
    const uint16_t period = GetCaretBlinkTime();
    ASSERT_EQ(untilCaretBlinks(), std::optional<uint32_t>(period));
    HideCaret(twin); // not the caret's window: nothing
    expectShown("after hiding another window's caret");
    HideCaret(edit);
    HideCaret(HWND{}); // whichever owns it
    expectOff("hidden");
    EXPECT_EQ(untilCaretBlinks(), std::nullopt) << "a hidden caret has nothing to wait for";
    ShowCaret(edit);
    for (uint32_t at : {uint32_t(period), 2 * uint32_t(period), 3 * uint32_t(period)}) {
        runAt(clock.blink + at);
        expectOff("hidden twice, shown once");
    }
    ShowCaret(edit);
    expectShown("shown as often as hidden");
    ShowCaret(edit); // more than hidden: no deeper
    HideCaret(edit);
    expectOff("hidden once after shown too often");
    ShowCaret(edit);
    expectShown("again");
}

TEST_F(CaretTest, TheWaitForTheNextBlinkFollowsTheBlinkClock) {
    const uint16_t period = 300;
    SetCaretBlinkTime(period);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(2, 2)); // shown afresh at the clock's now
    const uint32_t from = clock.blink;
    struct Case {
        uint32_t after; // [ms] on the blink clock
        uint32_t wait;  // until the blink is due
    };
    const Case cases[] = {{0, 300}, {1, 299}, {299, 1}, {300, 0}, {5000, 0}};
    for (const Case& c : cases) {
        clock.blink = from + c.after;
        EXPECT_EQ(untilCaretBlinks(), std::optional<uint32_t>(c.wait)) << c.after;
    }
    // Across the clock's wrap.
    clock.blink = 0xFFFFFF00u;
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 1));
    runLoop();
    clock.blink = 0xFFFFFF00u + 200; // wrapped past 0
    EXPECT_EQ(untilCaretBlinks(), std::optional<uint32_t>(100));
    runAt(0xFFFFFF00u + 300);
    expectOff("a blink time after, across the wrap");

    SetCaretBlinkTime(0);
    EXPECT_EQ(GetCaretBlinkTime(), 1) << "a blink time of 0 is taken as 1";
}

TEST_F(CaretTest, TheFocusAndTheWindowTakeTheCaretAway) {
    // The two boxes are alike but for the caret: the twin's pixels now are the plain box's.
    const std::vector<COLORREF> plain = pixelsOf(twin);
    SetFocus(twin);
    runLoop();
    EXPECT_EQ(pixelsOf(edit), plain) << "the caret is erased with the focus";
    EXPECT_NE(pixelsOf(twin), plain) << "the box with the focus shows no caret";
    ASSERT_TRUE(untilCaretBlinks().has_value());
    DestroyWindow(twin);
    twin = HWND{};
    EXPECT_EQ(untilCaretBlinks(), std::nullopt) << "the caret outlived its window";
    runAt(clock.blink + 3 * GetCaretBlinkTime()); // nothing is left to blink
    EXPECT_EQ(pixelsOf(edit), plain);
}

TEST_F(CaretTest, AWindowsOwnCaretIsTheBlockItAskedFor) {
    struct Case {
        int16_t width, height; // asked for
        int shownWidth, shownHeight;
    };
    const Case cases[] = {{3, 4, 3, 4}, {1, 12, 1, 12}, {0, 0, 1, 1}, {0, 5, 1, 5}, {6, 0, 6, 1}};
    DestroyCaret(); // the box's, so that the window's own pixels are plain
    const std::vector<COLORREF> plain = pixelsOf(top);
    RECT area;
    GetClientRect(top, &area);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CreateCaret(top, HBITMAP{}, c.width, c.height);
        SetCaretPos(150, 6); // clear of the two boxes
        EXPECT_EQ(pixelsOf(top), plain) << "a caret is made hidden";
        ShowCaret(top);
        const std::vector<COLORREF> shown = pixelsOf(top);
        int count = 0, left = area.right, right = -1, upper = area.bottom, lower = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] != plain[i]) {
                const int x = int(i % size_t(area.right)), y = int(i / size_t(area.right));
                EXPECT_EQ(shown[i], plain[i] ^ 0xFFFFFFu);
                left = std::min(left, x);
                right = std::max(right, x);
                upper = std::min(upper, y);
                lower = std::max(lower, y);
                ++count;
            }
        }
        EXPECT_EQ(count, c.shownWidth * c.shownHeight);
        EXPECT_EQ(left, 150);
        EXPECT_EQ(upper, 6);
        EXPECT_EQ(right - left + 1, c.shownWidth);
        EXPECT_EQ(lower - upper + 1, c.shownHeight);
        DestroyCaret();
        EXPECT_EQ(pixelsOf(top), plain) << "erased with the caret";
    }
    // A shape from a bitmap is not made: no caret at all, rather than a wrong one.
    CreateCaret(top, HBITMAP(0x1234), 2, 2);
    ShowCaret(top);
    EXPECT_EQ(untilCaretBlinks(), std::nullopt);
    EXPECT_EQ(pixelsOf(top), plain);
}

TEST_F(CaretTest, AScriptedRunsClockNeverBlinksTheCaret) {
    const std::vector<COLORREF> shown = pixelsOf(edit);
    ScriptScope script("key A\n");
    for (int i = 0; i < 5 * GetCaretBlinkTime(); ++i) {
        GetTickCount(); // 1 ms a poll on the script's clock
        runLoop();
    }
    EXPECT_EQ(pixelsOf(edit), shown);
}

} // namespace
} // namespace win16
