// Painting: invalid areas, erasing, clipping to the update area, children under a parent's area.
#include "user_fixture.h"

#include "win16/gdi/gdi.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <vector>

namespace win16 {
namespace {

using testing::UserTest;

// Follows painting from an invalid area to the pixels, with a parent window and a child of the
// same class. Their procedure logs erase requests in erases and paints in paints, together with
// the flag and area that BeginPaint reported, and then fills the client area black. SetUp lets
// both windows paint once and empties the logs, so the tests count only what they cause
// themselves. Setting refuseErase makes the procedure decline to erase, until the next SetUp
// resets it.
struct PaintSeen {
    HWND window;
    bool erase;
    RECT area;
};
std::vector<PaintSeen> paints;
std::vector<HWND> erases;
bool refuseErase = false;

// Paints its whole client black; the clip keeps the ink inside the update area.
int32_t painter(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        erases.push_back(window);
        if (refuseErase) {
            // Zero says that the background was not erased, which BeginPaint passes on in the
            // erase flag.
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Also validates the area; without it WM_PAINT would keep coming and pumpAll would not
        // end.
        HDC context = BeginPaint(window, &paint);
        paints.push_back({window, paint.erase, paint.area});
        RECT all;
        GetClientRect(window, &all);
        FillRect(context, &all, GetStockObject(BLACK_BRUSH));
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

class PaintingTest : public UserTest {
  protected:
    void SetUp() override {
        WNDCLASS windowClass;
        windowClass.windowProc = painter;
        windowClass.className = "Painter";
        windowClass.background = HBRUSH(COLOR_WINDOW + 1);
        ASSERT_TRUE(RegisterClass(&windowClass));
        top = CreateWindow("Painter", "", WS_POPUP | WS_VISIBLE, 50, 40, 60, 40, HWND{}, 0,
                           HINSTANCE{}, nullptr);
        // Covers 10 to 30 across and 10 to 20 down in the parent, the numbers behind the areas
        // expected below.
        child = CreateWindow("Painter", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, top, 1,
                             HINSTANCE{}, nullptr);
        pumpAll();
        paints.clear();
        erases.clear();
        refuseErase = false;
    }
    void TearDown() override {
        // Takes the child along, so no window of the class is left when it is unregistered.
        DestroyWindow(top);
        UnregisterClass("Painter", HINSTANCE{});
        UserTest::TearDown();
    }
    static void pumpAll() {
        MSG message;
        while (PeekMessage(&message, HWND{}, 0, 0, PM_REMOVE)) {
            DispatchMessage(&message);
        }
    }
    // The window has no frame, so surface and client coordinates are the same.
    uint32_t pixel(int x, int y) { return findWindow(top)->surface->at(x, y); }
    HWND top{};
    HWND child{};
};

TEST_F(PaintingTest, ShowingPaintsTheParentBeforeItsChild) {
    ShowWindow(top, SW_HIDE);
    ShowWindow(top, SW_SHOW);
    pumpAll();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].window, top);
    EXPECT_EQ(paints[1].window, child);
    EXPECT_EQ(erases, (std::vector<HWND>{top, child}));
}

TEST_F(PaintingTest, AChildPaintedBeforeItsParentPaintsAgainAfterIt) {
    ShowWindow(top, SW_HIDE);
    ShowWindow(top, SW_SHOW);
    // Goes round the queue, so the child paints while its parent is still invalid.
    UpdateWindow(child);
    pumpAll();
    ASSERT_EQ(paints.size(), 3u) << "the parent's painting covered the child";
    EXPECT_EQ(paints[0].window, child);
    EXPECT_EQ(paints[1].window, top);
    EXPECT_EQ(paints[2].window, child);
    EXPECT_EQ(paints[2].area.right, 20) << "the whole child, in its own pixels";
    EXPECT_EQ(paints[2].area.bottom, 10);
    EXPECT_EQ(erases, (std::vector<HWND>{child, top, child}));
}

TEST_F(PaintingTest, UpdateWindowPaintsAtOnceClippedToTheInvalidArea) {
    // The painting in SetUp left the client black, so it is whitened first to make new ink stand
    // out.
    RECT white = {0, 0, 60, 40};
    HDC context = GetDC(top);
    FillRect(context, &white, GetStockObject(WHITE_BRUSH));
    ReleaseDC(top, context);
    // Right and bottom lie just outside: the area covers columns 2 to 5 and rows 3 to 4. So pixel
    // 5, 4 turns black while 6, 4 and 2, 5 stay white.
    RECT area = {2, 3, 6, 5};
    refuseErase = true;
    InvalidateRect(top, &area, true);
    UpdateWindow(top);
    ASSERT_EQ(paints.size(), 1u) << "sent at once, not queued";
    EXPECT_TRUE(paints[0].erase) << "the window refused to erase: it is to erase itself";
    EXPECT_EQ(paints[0].area.left, 2);
    EXPECT_EQ(paints[0].area.bottom, 5);
    EXPECT_EQ(pixel(2, 3), 0x000000u);
    EXPECT_EQ(pixel(5, 4), 0x000000u);
    EXPECT_EQ(pixel(6, 4), 0xFFFFFFu) << "outside the invalid area nothing changes";
    EXPECT_EQ(pixel(2, 5), 0xFFFFFFu);
    pumpAll();
    EXPECT_EQ(paints.size(), 1u) << "painting validated the area";
}

TEST_F(PaintingTest, InvalidatingAParentAreaInvalidatesTheChildrenUnderIt) {
    // Meets the child from 10 to 15 both ways; less the child's origin of 10, that is 0 to 5 in
    // its own pixels.
    RECT overChild = {0, 0, 15, 15};
    InvalidateRect(top, &overChild, false);
    // Misses the child, but the rectangle around both areas runs from 0, 0 to 50, 35 and takes in
    // all of it. That is why the child's area grows from 5 to 20 pixels across once the parent has
    // painted.
    RECT aside = {40, 30, 50, 35};
    InvalidateRect(top, &aside, false);
    const Window& inside = *findWindow(child);
    ASSERT_TRUE(inside.hasInvalid);
    EXPECT_EQ(inside.invalid.right, 5) << "the child's part of the area, in its own pixels";
    EXPECT_EQ(inside.invalid.bottom, 5);
    pumpAll();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[1].window, child);
    EXPECT_EQ(paints[1].area.right, 20) << "the parent painted its bounding rectangle over the "
                                           "whole child";
    EXPECT_EQ(paints[0].area.right, 50) << "one bounding rectangle for the parent";
    // Both areas were invalidated without asking for an erase, so no WM_ERASEBKGND may turn up.
    EXPECT_TRUE(erases.empty());
}

} // namespace
} // namespace win16
