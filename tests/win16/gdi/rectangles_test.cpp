// Rectangles and pixels: what FillRect, FrameRect, InvertRect, Rectangle and SetPixel touch.
#include "pictures.h"

#include <gtest/gtest.h>

namespace win16 {
namespace {

using test::picture;
using test::TinyCanvas;

// Checks which pixels the rectangle and pixel calls change, and which they leave alone. A table
// drives FillRect and FrameRect over small white canvases and compares text pictures. The other
// tests read exact values, either from the surface, which holds 0x00RRGGBB, or through GetPixel,
// which returns a COLORREF with red in the low byte.
struct RectCase {
    const char* name;
    // FillRect and FrameRect share this signature, so one loop can run both.
    int (*draw)(HDC, const RECT*, HBRUSH);
    RECT rect;
    const char* expected; // 6 x 4
};

// Right and bottom are exclusive throughout: {1, 1, 4, 3} covers columns 1 to 3 and rows 1 to 2.
const RectCase rectCases[] = {
    {"fill covers left/top, not right/bottom",
     FillRect,
     {1, 1, 4, 3},
     "......\n"
     ".###..\n"
     ".###..\n"
     "......\n"},
    {"frame is one pixel inside",
     FrameRect,
     {0, 0, 5, 4},
     "#####.\n"
     "#...#.\n"
     "#...#.\n"
     "#####.\n"},
    {"frame one column wide",
     FrameRect,
     {2, 0, 3, 3},
     "..#...\n"
     "..#...\n"
     "..#...\n"
     "......\n"},
    {"frame two rows high",
     FrameRect,
     {1, 1, 5, 3},
     "......\n"
     ".####.\n"
     ".####.\n"
     "......\n"},
    {"empty fill",
     FillRect,
     {3, 1, 3, 3},
     "......\n"
     "......\n"
     "......\n"
     "......\n"},
    {"inverted frame draws nothing",
     FrameRect,
     {4, 3, 1, 1},
     "......\n"
     "......\n"
     "......\n"
     "......\n"},
    {"clipped by the canvas",
     FillRect,
     {-5, -5, 2, 9},
     "##....\n"
     "##....\n"
     "##....\n"
     "##....\n"},
};

TEST(Rectangles, FillAndFrameTouchExactlyTheirPixels) {
    for (const RectCase& c : rectCases) {
        TinyCanvas canvas(6, 4);
        // The result is 1 even where nothing is drawn, as for the empty and the inverted
        // rectangle.
        EXPECT_EQ(c.draw(canvas.dc, &c.rect, GetStockObject(BLACK_BRUSH)), 1) << c.name;
        EXPECT_EQ(picture(canvas.surface), c.expected) << c.name;
    }
}

TEST(Rectangles, TheDiagramFrameOnAMemoryBitmap) {
    // White square in a one-pixel black border on rows and columns 0 and 128.
    const HDC screen = openScreenDC();
    const HDC memory = CreateCompatibleDC(screen);
    // Made from the screen and not from the memory context, whose initial bitmap is monochrome.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 129, 129);
    // The memory context and the bitmap stay usable after the screen context they were made from
    // is closed.
    closeWindowDC(screen);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT all = {0, 0, 129, 129};
    FillRect(memory, &all, GetStockObject(WHITE_BRUSH));
    // Drawn after the fill, which would otherwise cover it; the exclusive edge 129 puts the far
    // border on row and column 128.
    FrameRect(memory, &all, GetStockObject(BLACK_BRUSH));
    int wrong = 0;
    // The loops run one pixel past each side, so the reads at -1 and 129 must report CLR_INVALID.
    for (int y = -1; y <= 129; ++y) {
        for (int x = -1; x <= 129; ++x) {
            const bool outside = x < 0 || y < 0 || x > 128 || y > 128;
            const bool border = x == 0 || y == 0 || x == 128 || y == 128;
            const COLORREF expected = outside ? CLR_INVALID : border ? COLOUR_BLACK : COLOUR_WHITE;
            // Mismatches are counted so that 131 x 131 reads end in a single check.
            wrong += GetPixel(memory, x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    SelectObject(memory, previous);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(Rectangles, SolidBrushColoursAndTheNullBrush) {
    TinyCanvas canvas(3, 1);
    const HBRUSH red = CreateSolidBrush(RGB(0xC0, 0x10, 0x20)); // 0x00BBGGRR
    const RECT first = {0, 0, 1, 1};
    FillRect(canvas.dc, &first, red);
    EXPECT_EQ(canvas.surface.at(0, 0), 0xC01020u); // surfaces hold 0x00RRGGBB
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(0xC0, 0x10, 0x20));
    const RECT all = {0, 0, 3, 1};
    // The null brush changes nothing: the first pixel stays red, shown as 'o', and the other two
    // stay white.
    FillRect(canvas.dc, &all, GetStockObject(NULL_BRUSH));
    EXPECT_EQ(picture(canvas.surface), "o..\n");
    EXPECT_EQ(FillRect(canvas.dc, &all, GetStockObject(BLACK_PEN)), 0); // a pen is no brush
    EXPECT_TRUE(DeleteObject(red));
}

TEST(Rectangles, InvertTwiceRestores) {
    TinyCanvas canvas(4, 2);
    canvas.surface.at(1, 0) = 0x123456;
    const RECT rect = {1, 0, 3, 2};
    // Each colour byte is subtracted from 0xFF: 0x12 becomes 0xED, 0x34 becomes 0xCB and 0x56
    // becomes 0xA9. White pixels in columns 1 and 2 turn black.
    InvertRect(canvas.dc, &rect);
    EXPECT_EQ(canvas.surface.at(1, 0), 0xEDCBA9u);
    EXPECT_EQ(picture(canvas.surface), ".o#.\n.##.\n");
    InvertRect(canvas.dc, &rect);
    EXPECT_EQ(canvas.surface.at(1, 0), 0x123456u);
    EXPECT_EQ(picture(canvas.surface), ".o..\n....\n");
}

TEST(Rectangles, RectangleFramesWithThePenAndFillsWithTheBrush) {
    TinyCanvas canvas(6, 5);
    const HGDIOBJ previous = SelectObject(canvas.dc, GetStockObject(GRAY_BRUSH));
    EXPECT_EQ(previous, GetStockObject(WHITE_BRUSH));
    // Right and bottom are left out here too: the outline spans 5 x 4 pixels around a 3 x 2
    // interior.
    EXPECT_TRUE(Rectangle(canvas.dc, 0, 0, 5, 4));
    EXPECT_EQ(picture(canvas.surface), "#####.\n"
                                       "#ooo#.\n"
                                       "#ooo#.\n"
                                       "#####.\n"
                                       "......\n");
    // The picture shows any colour but black and white as 'o', so the exact grey is checked
    // separately.
    EXPECT_EQ(canvas.surface.at(1, 1), 0x808080u);
}

TEST(Pixels, SetAndGetInsideAndOutside) {
    TinyCanvas canvas(2, 2);
    EXPECT_EQ(SetPixel(canvas.dc, 1, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(1, 2, 3));
    // Column 2 is just past the 2 x 2 canvas; nothing is stored, so no colour comes back.
    EXPECT_EQ(SetPixel(canvas.dc, 2, 0, COLOUR_BLACK), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc, 0, -1), CLR_INVALID);
    EXPECT_EQ(GetPixel(HDC{0x7777}, 0, 0), CLR_INVALID);
}

} // namespace
} // namespace win16
