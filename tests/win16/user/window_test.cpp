// Windows: classes by name, creation and destruction, geometry, properties, dialog units.
#include "user_fixture.h"

#include "win16/user/dialog_template.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <vector>

namespace win16 {
namespace {

using testing::UserTest;

// Checks window classes, destruction order, geometry, properties and dialog units through the
// public window calls. The fixture registers one class, "Slider", for instance 7, and its window
// procedure records creation and destruction in this log before passing the message on. The log is
// shared by the whole file, so SetUp clears it, and a test clears it again when only later
// messages matter. Each test destroys its own windows, which the inherited TearDown checks.
std::vector<std::pair<uint16_t, uint16_t>> lifeLog; // (message, control id)

int32_t logged(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == WM_CREATE || message == WM_DESTROY) {
        // The control id tells the windows apart in the log; a top-level window created with 0 is
        // logged as 0.
        lifeLog.push_back({message, uint16_t(GetDlgCtrlID(window))});
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class WindowTest : public UserTest {
  protected:
    void SetUp() override {
        WNDCLASS windowClass;
        windowClass.windowProc = logged;
        windowClass.className = "Slider";
        windowClass.instance = HINSTANCE(7);
        ASSERT_TRUE(RegisterClass(&windowClass));
        lifeLog.clear();
    }
    void TearDown() override {
        // The result is ignored, because the test of class names has already unregistered the
        // class itself.
        UnregisterClass("Slider", HINSTANCE(7));
        UserTest::TearDown();
    }
};

TEST_F(WindowTest, ClassNamesMatchWithoutRegardToCase) {
    WNDCLASS again;
    again.windowProc = logged;
    again.className = "SLIDER";
    // Refused although no instance is set here, while the registered class belongs to instance 7.
    EXPECT_FALSE(RegisterClass(&again)) << "already registered under another case";
    HWND parent =
        CreateWindow("sLiDeR", "", WS_POPUP, 0, 0, 50, 50, HWND{}, 0, HINSTANCE(7), nullptr);
    ASSERT_TRUE(IsWindow(parent));
    EXPECT_FALSE(UnregisterClass("slider", HINSTANCE(7))) << "a window of the class exists";
    // A failed creation shows as a handle that IsWindow denies.
    EXPECT_FALSE(IsWindow(
        CreateWindow("NoSuch", "", WS_POPUP, 0, 0, 1, 1, HWND{}, 0, HINSTANCE{}, nullptr)));
    DestroyWindow(parent);
    // The wrong instance is tried while the class still exists, so the refusal comes from the
    // instance and not from a missing name.
    EXPECT_FALSE(UnregisterClass("slider", HINSTANCE(8))) << "another instance's class";
    EXPECT_TRUE(UnregisterClass("slider", HINSTANCE(7)));
    EXPECT_FALSE(IsWindow(
        CreateWindow("Slider", "", WS_POPUP, 0, 0, 1, 1, HWND{}, 0, HINSTANCE{}, nullptr)));
}

// The tree is 0 with children 1 and 3, and 2 inside 1. The expected order 0, 1, 2, 3 goes down
// each branch before the next sibling; going level by level would give 0, 1, 3, 2.
TEST_F(WindowTest, DestroyingSendsWmDestroyToTheWindowThenItsChildren) {
    HWND top =
        CreateWindow("slider", "", WS_POPUP, 0, 0, 100, 100, HWND{}, 0, HINSTANCE{}, nullptr);
    HWND a = CreateWindow("slider", "", WS_CHILD, 0, 0, 10, 10, top, 1, HINSTANCE{}, nullptr);
    CreateWindow("slider", "", WS_CHILD, 0, 0, 10, 10, a, 2, HINSTANCE{}, nullptr);
    CreateWindow("slider", "", WS_CHILD, 0, 0, 10, 10, top, 3, HINSTANCE{}, nullptr);
    // Focus and capture are put on two different descendants, to see that destroying the top
    // window clears both.
    SetFocus(GetDlgItem(a, 2));
    SetCapture(GetDlgItem(top, 3));
    // Drops the creation entries, so that only the destruction is compared.
    lifeLog.clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {WM_DESTROY, 0}, {WM_DESTROY, 1}, {WM_DESTROY, 2}, {WM_DESTROY, 3}};
    EXPECT_EQ(lifeLog, expected);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(GetFocus(), HWND{});
    EXPECT_EQ(GetCapture(), HWND{});
}

TEST_F(WindowTest, GeometryOfFramedWindowsAndChildren) {
    HWND owner =
        CreateWindow("slider", "", WS_POPUP, 5, 5, 50, 50, HWND{}, 0, HINSTANCE{}, nullptr);
    HWND dialog = CreateWindow("slider", "T", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 100, 50, 200,
                               150, owner, 0, HINSTANCE{}, nullptr);
    HWND child = CreateWindow("slider", "", WS_CHILD | WS_BORDER | WS_VISIBLE, 10, 20, 30, 12,
                              dialog, 9, HINSTANCE{}, nullptr);
    EXPECT_EQ(GetParent(child), dialog);
    EXPECT_EQ(GetParent(dialog), owner) << "a popup's parent is its owner";
    EXPECT_EQ(GetWindowLong(child, GWL_STYLE), int32_t(WS_CHILD | WS_BORDER | WS_VISIBLE));
    RECT r;
    GetClientRect(dialog, &r);
    // The frame takes 4 pixels on each side and the caption 18 more at the top, which puts the
    // client origin at 100 + 4 and 50 + 4 + 18.
    EXPECT_EQ(r.right, 200 - 8);
    EXPECT_EQ(r.bottom, 150 - 8 - 18);
    GetWindowRect(child, &r); // client origin of the dialog is (104, 72)
    // Child positions count from the parent's client origin: 104 + 10 and 72 + 20.
    EXPECT_EQ(r.left, 114);
    EXPECT_EQ(r.top, 92);
    EXPECT_EQ(r.right, 144);
    EXPECT_EQ(r.bottom, 104);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 28) << "the border takes a pixel each side";
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // One pixel of border inside the child's corner at (114, 92). Seen from the dialog's client
    // origin, the same point is (11, 21).
    EXPECT_EQ(p.x, 115);
    EXPECT_EQ(p.y, 93);
    ScreenToClient(dialog, &p);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);

    // The size of 99 by 99 is ignored because of SWP_NOSIZE; the child moves to 104 + 40 and stays
    // 30 wide.
    SetWindowPos(child, HWND{}, 40, 1, 99, 99, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 144);
    EXPECT_EQ(r.right - r.left, 30);
    SetWindowPos(dialog, HWND{}, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 100);
    // SWP_NOMOVE keeps the top at 50, so the new height of 250 ends at 300.
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    DestroyWindow(owner);
    DestroyWindow(dialog);
}

TEST_F(WindowTest, PropertiesByNameWithoutRegardToCase) {
    HWND window = CreateWindow("slider", "", WS_POPUP, 0, 0, 1, 1, HWND{}, 0, HINSTANCE{}, nullptr);
    // A property that is not set reads as 0, so a stored 0 could not be told from a missing one by
    // its value.
    EXPECT_EQ(GetProp(window, "SLDATA"), 0);
    EXPECT_TRUE(SetProp(window, "SLDATA", 0x1234));
    EXPECT_EQ(GetProp(window, "sldata"), 0x1234);
    // Removing hands back the value that was stored.
    EXPECT_EQ(RemoveProp(window, "SlData"), 0x1234);
    EXPECT_EQ(GetProp(window, "SLDATA"), 0);
    EXPECT_FALSE(SetProp(HWND(0x7777), "SLDATA", 1));
    DestroyWindow(window);
}

TEST_F(WindowTest, DialogUnitsAreSixByThirteenPixelsPerFourByEight) {
    EXPECT_EQ(dialogUnitsToPixelsX(90), 135);
    // 90 * 13 / 8 is 146.25, which rounds down.
    EXPECT_EQ(dialogUnitsToPixelsY(90), 146);
    EXPECT_EQ(dialogUnitsToPixelsX(1), 2);   // 1.5 rounds up
    EXPECT_EQ(dialogUnitsToPixelsY(12), 20); // 19.5 rounds up
    // Halves round away from zero on the negative side too: -4.5 becomes -5.
    EXPECT_EQ(dialogUnitsToPixelsX(-3), -5);
}

} // namespace
} // namespace win16
