// The dialog window routines: centring over the owner or the desktop, mapping rectangles
// between windows, control rectangles, and emptying the queue.
#include "dialog/window_routines.h"

#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace zedova {
namespace {

// Runs the window routines on windows it makes itself and compares the resulting rectangles with
// worked numbers. Windows come from the fixture's make, which remembers them so that TearDown can
// destroy them. They share one class, whose procedure notes a few chosen messages in a global
// list. Only the queue test reads that list, and it empties it once its window has been painted,
// so that just the messages it sends are compared.
constexpr const char* TEST_CLASS = "RoutinesTestWindow";
std::vector<uint16_t> received; // messages of the test windows, in order

// Only these four messages are noted, so paint and focus traffic cannot upset the expected order.
// Everything still goes on to the default procedure.
int32_t recordingProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == win16::WM_USER || message == win16::WM_USER + 1 ||
        message == win16::WM_KEYDOWN || message == win16::WM_CHAR) {
        received.push_back(message);
    }
    return win16::DefWindowProc(window, message, wParam, lParam);
}

class WindowRoutinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win16::WNDCLASS windowClass;
        windowClass.windowProc = &recordingProcedure;
        windowClass.background = win16::HBRUSH(uint16_t(win16::COLOR_WINDOW + 1));
        windowClass.className = TEST_CLASS;
        win16::RegisterClass(&windowClass); // stays from the first test on
        // The list is global and outlives each fixture, so it may hold messages from the test
        // before.
        received.clear();
    }
    void TearDown() override {
        for (win16::HWND window : made) {
            win16::DestroyWindow(window);
        }
    }
    // A frameless popup (window and client rectangles coincide) or a child.
    win16::HWND make(int x, int y, int width, int height, win16::HWND parent = {},
                     uint32_t style = win16::WS_POPUP) {
        // A child gets 7 as its control id, passed where other windows have their menu;
        // FindsAControlsRectangleInItsDialog looks it up by that number.
        win16::HWND window = win16::CreateWindow(
            TEST_CLASS, "", style | win16::WS_VISIBLE, int16_t(x), int16_t(y), int16_t(width),
            int16_t(height), parent, style & win16::WS_CHILD ? 7 : 0, win16::HINSTANCE{}, nullptr);
        made.insert(made.begin(), window);
        return window;
    }
    std::vector<win16::HWND> made; // the newest first, so owned windows go before their owners
};

// In screen coordinates for child windows as well, so parents and children can be compared
// directly.
win16::RECT windowRect(win16::HWND window) {
    win16::RECT rect;
    win16::GetWindowRect(window, &rect);
    return rect;
}

// Centring adds half the spare room to the owner's edge: 100 + (400 - 200) / 2 = 200 across and
// 100 + (300 - 100) / 2 = 200 down. The upper third takes a third of the room instead, 100 + 200 /
// 3 = 166, and only together with the vertical flag.
TEST_F(WindowRoutinesTest, CentresOverTheOwnerAndPullsBackOntoTheScreen) {
    constexpr uint16_t BOTH = CENTRE_HORIZONTAL | CENTRE_VERTICAL;
    struct Case {
        const char* name;
        int ownerX, ownerY, ownerWidth, ownerHeight; // no owner when the width is 0
        int width, height;
        uint16_t flags;
        int x, y; // where the window lands, screen pixels
    };
    // The window starts at 5, 7; the screen is 640 x 480.
    const Case cases[] = {
        {"both ways", 100, 100, 400, 300, 200, 100, BOTH, 200, 200},
        {"at a third", 100, 100, 400, 300, 200, 100, BOTH | CENTRE_UPPER_THIRD, 200, 166},
        {"a third alone changes nothing", 100, 100, 400, 300, 200, 100, CENTRE_UPPER_THIRD, 5, 7},
        {"across only", 100, 100, 400, 300, 200, 100, CENTRE_HORIZONTAL, 200, 7},
        {"down only", 100, 100, 400, 300, 200, 100, CENTRE_VERTICAL, 5, 200},
        {"owner past the right edge", 500, 100, 400, 300, 200, 100, BOTH, 440, 200},
        {"owner past the bottom edge", 100, 400, 400, 300, 200, 100, BOTH, 200, 380},
        {"wider than the screen", 0, 0, 640, 480, 700, 100, BOTH, 0, 190},
        {"larger than the owner keeps its edges", 50, 60, 100, 80, 200, 150, BOTH, 50, 60},
        {"left of and above the screen stays", -300, -200, 400, 300, 200, 100, BOTH, -200, -100},
        {"no owner: the desktop", 0, 0, 0, 0, 200, 100, BOTH, 220, 190},
    };
    // Past the right edge, 500 + 100 = 600 is pulled back to 640 - 200 = 440. The window 700 wide
    // stops at 0, as 640 - 700 would put its left edge off the screen. Nothing is pulled in from
    // the left or top: -300 + 100 stays at -200. A window larger than its owner starts at the
    // owner's corner, 50, 60, rather than at a negative offset from it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win16::HWND owner =
            c.ownerWidth ? make(c.ownerX, c.ownerY, c.ownerWidth, c.ownerHeight) : win16::HWND{};
        // For a popup the parent argument names an owner, so 5, 7 remain screen pixels and are not
        // relative to it.
        win16::HWND window = make(5, 7, c.width, c.height, owner);
        centreWindow(window, c.flags);
        win16::RECT rect = windowRect(window);
        EXPECT_EQ(rect.left, c.x);
        EXPECT_EQ(rect.top, c.y);
        EXPECT_EQ(rect.right - rect.left, c.width) << "the size stays";
    }
}

TEST_F(WindowRoutinesTest, CentresAChildInItsParentsClientArea) {
    win16::HWND parent =
        make(100, 100, 400, 300, {}, win16::WS_POPUP | win16::WS_CAPTION); // client lower down
    win16::HWND child = make(0, 0, 100, 50, parent, win16::WS_CHILD);
    centreWindow(child, CENTRE_HORIZONTAL | CENTRE_VERTICAL);
    // The expected place is worked from the parent's whole window rectangle, caption included: 150
    // to the right of its corner and 125 below it.
    win16::RECT outer = windowRect(parent);
    win16::RECT rect = windowRect(child);
    EXPECT_EQ(rect.left, outer.left + (outer.right - outer.left - 100) / 2);
    EXPECT_EQ(rect.top, outer.top + (outer.bottom - outer.top - 50) / 2);
}

TEST_F(WindowRoutinesTest, MapsRectanglesBetweenClientAreas) {
    // Frameless, so its client area begins at exactly 100, 50 on the screen, and the expected
    // numbers can be written out.
    win16::HWND a = make(100, 50, 200, 100);
    win16::HWND b = make(30, 20, 100, 100, {}, win16::WS_POPUP | win16::WS_CAPTION);
    // The caption pushes this client area down by an amount the test does not assume, so the
    // origin is asked for.
    win16::POINT bOrigin{0, 0};
    win16::ClientToScreen(b, &bOrigin);
    struct Case {
        const char* name;
        win16::HWND from, to;
        win16::RECT expected;
    };
    // To the screen adds the origin of a, 1 + 100 = 101 and 2 + 50 = 52; from the screen subtracts
    // it, 1 - 100 = -99. Between two windows both steps apply.
    const win16::RECT start{1, 2, 11, 22};
    const Case cases[] = {
        {"both null: unchanged", {}, {}, start},
        {"a bad handle counts as none", win16::HWND(uint16_t(0x7777)), {}, start},
        {"to the screen", a, {}, {101, 52, 111, 72}},
        {"from the screen", {}, a, {-99, -48, -89, -28}},
        {"between two windows",
         a,
         b,
         {int16_t(101 - bOrigin.x), int16_t(52 - bOrigin.y), int16_t(111 - bOrigin.x),
          int16_t(72 - bOrigin.y)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The routine changes the rectangle in place, so each case starts from a fresh copy.
        win16::RECT rect = start;
        mapRectBetweenWindows(&rect, c.from, c.to);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}

TEST_F(WindowRoutinesTest, FindsAControlsRectangleInItsDialog) {
    win16::HWND dialog = make(100, 100, 300, 200, {}, win16::WS_POPUP | win16::WS_CAPTION);
    make(20, 30, 50, 10, dialog, win16::WS_CHILD); // id 7
    win16::RECT rect;
    // The result is relative to the dialog's client area, so the caption does not show in it: 20 +
    // 50 = 70 and 30 + 10 = 40.
    getControlRect(dialog, 7, &rect);
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right, 70);
    EXPECT_EQ(rect.bottom, 40);
    // The rectangle still holds the first control, 50 wide, so a routine that left it untouched
    // would fail here.
    getControlRect(dialog, 8, &rect);
    EXPECT_EQ(rect.right - rect.left, 0) << "no such control: an empty rectangle";
}

TEST_F(WindowRoutinesTest, PumpingEmptiesTheQueueAndPassesKeysOnAsTheyAre) {
    pumpMessages(); // nothing waits: returns at once
    win16::HWND window = make(10, 10, 50, 50);
    // Keys go to the window with the focus; without this the Enter below would not reach the
    // recording procedure.
    win16::SetFocus(window);
    pumpMessages(); // its first paint
    // Drops whatever making and focusing the window may have recorded.
    received.clear();
    win16::PostMessage(window, win16::WM_USER, 0, 0);
    win16::PostMessage(window, win16::WM_USER + 1, 0, 0);
    win16::deliverKey(win16::VK_RETURN, true);
    // The character is not sent by the test: it appears only if the pump translates the key press
    // before dispatching it.
    pumpMessages();
    // Enter comes as a plain key (and its character), never as a dialog's default button.
    EXPECT_EQ(received, (std::vector<uint16_t>{win16::WM_USER, win16::WM_USER + 1,
                                               win16::WM_KEYDOWN, win16::WM_CHAR}));
    // Lets the key up again, so it does not stay down for later tests. The release is not among
    // the noted messages.
    win16::deliverKey(win16::VK_RETURN, false);
    pumpMessages();
    win16::MSG left;
    // Only looks, without removing: the pump itself must have left the queue empty.
    EXPECT_FALSE(win16::PeekMessage(&left, {}, 0, 0, win16::PM_NOREMOVE));
}

} // namespace
} // namespace zedova
