// The marks of the focus: the edit control's caret and the buttons' dotted rectangles,
// read back pixel by pixel against the same control drawn without the focus.
#include "user_fixture.h"

#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/controls.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace win16 {
namespace {

using testing::UserTest;

// Finds what the focus adds to a control's picture by reading the control without and with the
// focus and comparing the two readings pixel by pixel. The fixture sets up a visible popup as
// parent and a small edit in it that holds the focus while the plain picture is read. A test then
// focuses its control, reads again and gathers the differing pixels in a Box, whose edges it
// checks against the text. Moving the focus back to the small edit must bring the plain picture
// back.
constexpr COLORREF BLACK = RGB(0, 0, 0);

// A control's client area, pixel by pixel.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colours;
    // Row by row, in the order read() pushes them: in a picture 60 wide, (3, 2) is entry 123.
    // Nothing checks the range, so x and y must lie inside the picture.
    COLORREF at(int x, int y) const { return colours[size_t(y) * size_t(width) + size_t(x)]; }
};

// Where pixels lie: an empty box until something is added.
struct Box {
    // The start values lose to the first pixel added: add(5, 7) leaves left and right at 5, top
    // and bottom at 7. This holds for coordinates from 0 up to 1 << 30.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    bool empty() const { return right < left; }
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

class FocusMarksTest : public UserTest {
  protected:
    void SetUp() override {
        WNDCLASS windowClass;
        windowClass.windowProc = DefWindowProc;
        windowClass.className = "MarksParent";
        windowClass.background = HBRUSH(COLOR_WINDOW + 1);
        ASSERT_TRUE(RegisterClass(&windowClass));
        top = CreateWindow("MarksParent", "", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, HWND{}, 0,
                           HINSTANCE{}, nullptr);
        // Somewhere to move the focus to that draws nothing over the controls under test.
        elsewhere = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE, 150, 80, 20, 12, top, 9,
                                 HINSTANCE{}, nullptr);
        // The focus must be away before a test creates its control, or the plain reading could
        // already hold the marks.
        SetFocus(elsewhere);
    }
    void TearDown() override {
        // The parent takes its children with it, also a control left behind by a failed assertion.
        // This has to come before UserTest::TearDown, which expects the desktop alone.
        DestroyWindow(top);
        UnregisterClass("MarksParent", HINSTANCE{});
        UserTest::TearDown();
    }
    static Pixels read(HWND control) {
        // Paints what is still pending first; otherwise the pixels read could be those from before
        // the focus changed.
        UpdateWindow(control);
        RECT area;
        GetClientRect(control, &area);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        Pixels pixels{area.right, area.bottom, {}};
        HDC context = GetDC(control);
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                pixels.colours.push_back(GetPixel(context, x, y));
            }
        }
        ReleaseDC(control, context);
        return pixels;
    }
    static int fontHeight(HWND control) {
        HDC context = GetDC(control);
        TEXTMETRIC metrics;
        GetTextMetrics(context, &metrics);
        ReleaseDC(control, context);
        return metrics.tmHeight;
    }
    HWND top{};
    HWND elsewhere{};
};

TEST_F(FocusMarksTest, TheCaretIsAThinBarBesideTheCharacterNotOverIt) {
    HWND edit = CreateWindow("Edit", "00", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 60, 20, top,
                             1, HINSTANCE{}, nullptr);
    const Pixels plain = read(edit);
    const int height = fontHeight(edit);
    // Searches a column of the plain picture, so the caret's own black pixels never count as ink.
    auto inkIn = [&](int x) {
        for (int y = 0; y < plain.height; ++y) {
            if (plain.at(x, y) == BLACK) {
                return true;
            }
        }
        return false;
    };
    for (int at = 0; at <= 2; ++at) { // before, between and after the two zeros
        SCOPED_TRACE("caret at " + std::to_string(at));
        SetFocus(edit);
        // An equal start and end select nothing and only place the caret: 1, 1 puts it between the
        // zeros. A selection with characters in it would be highlighted and add differences of its
        // own.
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(at, at));
        const Pixels focused = read(edit);
        Box changed;
        int count = 0;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                if (focused.at(x, y) != plain.at(x, y)) {
                    changed.add(x, y);
                    ++count;
                    // The exclusive or flips all three colour bytes, so white 0xFFFFFF must turn
                    // into 0 and black into 0xFFFFFF.
                    EXPECT_EQ(focused.at(x, y), plain.at(x, y) ^ 0xFFFFFFu)
                        << "the caret inverts what is under it, at " << x << "," << y;
                }
            }
        }
        // Stops here because the left edge of an empty box is 1 << 30, which would index far
        // outside the picture below.
        ASSERT_FALSE(changed.empty()) << "no caret drawn";
        EXPECT_EQ(changed.left, changed.right) << "one pixel wide";
        EXPECT_EQ(changed.bottom - changed.top + 1, height) << "the font's height";
        // With a box one pixel wide and as high as the font, this count leaves no room for a gap
        // in the bar.
        EXPECT_EQ(count, height) << "a solid bar";
        const int column = changed.left;
        EXPECT_FALSE(inkIn(column)) << "the caret covers ink of a character";
        if (at < 2) {
            EXPECT_TRUE(inkIn(column + 1)) << "the character at the insertion point starts just "
                                              "right of the caret";
        } else {
            EXPECT_TRUE(inkIn(column - 1)) << "the last character ends just left of the caret";
        }
        SetFocus(elsewhere);
        EXPECT_EQ(read(edit).colours, plain.colours) << "the caret is erased with the focus";
    }
}

TEST_F(FocusMarksTest, TheButtonFocusRectangleClearsTheWholeLabelAndGoesWithTheFocus) {
    struct Case {
        uint32_t kind;
        const char* label; // with '&' marks: the underline is ink too
        int width, height; // of the control [pixels]
    };
    const Case cases[] = {
        {BS_RADIOBUTTON, "&Pop", 100, 14}, // a descender and an underline at the foot of the line
        {BS_RADIOBUTTON, "&Pop", 100, 20},  {BS_RADIOBUTTON, "Gap &by", 100, 14},
        {BS_RADIOBUTTON, "Out", 100, 14},   {BS_PUSHBUTTON, "&Pop", 60, 20},
        {BS_PUSHBUTTON, "Gap &by", 60, 23}, {BS_DEFPUSHBUTTON, "&Jump", 50, 21},
        {BS_DEFPUSHBUTTON, "OK", 40, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.kind) + " " +
                     std::to_string(c.height));
        HWND button =
            CreateWindow("Button", c.label, WS_CHILD | WS_VISIBLE | c.kind, 10, 30,
                         int16_t(c.width), int16_t(c.height), top, 2, HINSTANCE{}, nullptr);
        const Pixels plain = read(button);
        // The label's ink: everything black right of a radio's circle and its gap, or inside a
        // push button's outline (two pixels thick at most).
        const bool radio = c.kind == BS_RADIOBUTTON;
        const int labelFrom = radio ? 14 : 2;
        // For a push button 60 wide, columns 2 to 57 are searched; its outline is black as well
        // and would otherwise stretch the ink box to the edges.
        const int labelTo = radio ? plain.width : plain.width - 2;
        const int rowsFrom = radio ? 0 : 2;
        const int rowsTo = radio ? plain.height : plain.height - 2;
        Box ink;
        for (int y = rowsFrom; y < rowsTo; ++y) {
            for (int x = labelFrom; x < labelTo; ++x) {
                if (plain.at(x, y) == BLACK) {
                    ink.add(x, y);
                }
            }
        }
        ASSERT_FALSE(ink.empty());
        SetFocus(button);
        const Pixels focused = read(button);
        // Takes each changed pixel of the whole client area, so a label that moved or an outline
        // that changed with the focus would show up here too.
        Box dots;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                if (focused.at(x, y) != plain.at(x, y)) {
                    dots.add(x, y);
                    EXPECT_FALSE(x >= ink.left && x <= ink.right && y >= ink.top && y <= ink.bottom)
                        << "a dot inside the label's ink box at " << x << "," << y;
                }
            }
        }
        ASSERT_FALSE(dots.empty()) << "no focus rectangle";
        EXPECT_LT(dots.top, ink.top);
        EXPECT_GT(dots.bottom, ink.bottom) << "the descenders and underline inside it";
        EXPECT_LT(dots.left, ink.left);
        EXPECT_GT(dots.right, ink.right);
        // Compares the margins at both sides: ink from 20 to 40 and dots from 17 to 44 give 3 and
        // 4, which passes. A rectangle measured with the '&' would be too wide on the right.
        EXPECT_LE(std::abs((dots.right - ink.right) - (ink.left - dots.left)), 1)
            << "as wide as the text shown, the '&' not counted";
        SetFocus(elsewhere);
        EXPECT_EQ(read(button).colours, plain.colours) << "every dot erased with the focus";
        // The cases share one position in the parent, so each button goes before the next is
        // created.
        DestroyWindow(button);
    }
}

} // namespace
} // namespace win16
