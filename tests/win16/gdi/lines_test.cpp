// Lines: Bresenham stepping, the end point left out, the current position, clipping, pens.
#include "pictures.h"

#include <gtest/gtest.h>

namespace win16 {
namespace {

using test::picture;
using test::TinyCanvas;

// Checks MoveToEx and LineTo pixel by pixel on small white canvases. A line runs from the
// context's current position, set by MoveToEx or left by the previous LineTo, to the given point,
// which becomes the new position without being drawn. The table gives one line per case with its
// expected picture, and the later tests chain lines, change the pen and try a handle that names no
// context.
struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    const char* expected; // 8 x 5
};

// The ideal line of (0,0)-(4,1) passes half-way between rows at x = 2: that pixel keeps the
// start's row, so the same line drawn the other way lights different pixels.
const LineCase lineCases[] = {
    {"rightward, end point not drawn", 1, 1, 5, 1,
     "........\n"
     ".####...\n"
     "........\n"
     "........\n"
     "........\n"},
    {"leftward", 5, 2, 1, 2,
     "........\n"
     "........\n"
     "..####..\n"
     "........\n"
     "........\n"},
    {"downward", 2, 0, 2, 4,
     "..#.....\n"
     "..#.....\n"
     "..#.....\n"
     "..#.....\n"
     "........\n"},
    {"diagonal", 0, 0, 4, 4,
     "#.......\n"
     ".#......\n"
     "..#.....\n"
     "...#....\n"
     "........\n"},
    {"up and left diagonal", 6, 4, 2, 0,
     "........\n"
     "...#....\n"
     "....#...\n"
     ".....#..\n"
     "......#.\n"},
    {"shallow: a tie keeps the start row", 0, 0, 4, 1,
     "###.....\n"
     "...#....\n"
     "........\n"
     "........\n"
     "........\n"},
    {"shallow reversed", 4, 1, 0, 0,
     ".#......\n"
     "..###...\n"
     "........\n"
     "........\n"
     "........\n"},
    {"steep", 1, 0, 2, 5,
     ".#......\n"
     ".#......\n"
     ".#......\n"
     "..#.....\n"
     "..#.....\n"},
    {"zero length draws nothing", 3, 3, 3, 3,
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"clipped at the canvas edges", -3, 3, 12, 3,
     "........\n"
     "........\n"
     "........\n"
     "########\n"
     "........\n"},
};

TEST(Lines, StepLikeBresenhamAndLeaveOutTheEndPoint) {
    // Each case gets its own canvas, so neither pixels nor the current position carry over.
    for (const LineCase& c : lineCases) {
        TinyCanvas canvas(8, 5);
        MoveToEx(canvas.dc, c.x0, c.y0, nullptr);
        EXPECT_TRUE(LineTo(canvas.dc, c.x1, c.y1));
        EXPECT_EQ(picture(canvas.surface), c.expected) << c.name;
    }
}

TEST(Lines, PolylineDrawsEveryVertexOnceAndMovesThePosition) {
    // The slider's thumb outline, shrunk: apex, base right, base left, back to the apex.
    TinyCanvas canvas(9, 5);
    POINT previous{};
    MoveToEx(canvas.dc, 4, 0, &previous);
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    // Each call leaves out its end point and the next one draws it as its start: (8, 4) comes from
    // the second line and (0, 4) from the third. The last line stops short of the apex, which the
    // first has already drawn.
    LineTo(canvas.dc, 8, 4);
    LineTo(canvas.dc, 0, 4);
    LineTo(canvas.dc, 4, 0);
    EXPECT_EQ(picture(canvas.surface), "....#....\n"
                                       "...#.#...\n"
                                       "..#...#..\n"
                                       ".#.....#.\n"
                                       "#########\n");
    MoveToEx(canvas.dc, 1, 1, &previous);
    EXPECT_EQ(previous.x, 4);
    EXPECT_EQ(previous.y, 0);
}

TEST(Lines, UseTheSelectedPen) {
    TinyCanvas canvas(4, 1);
    const HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x12, 0x34, 0x56));
    const HGDIOBJ old = SelectObject(canvas.dc, grey);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    MoveToEx(canvas.dc, 0, 0, nullptr);
    LineTo(canvas.dc, 2, 0);
    EXPECT_EQ(canvas.surface.at(0, 0), 0x123456u);
    // The same grey-blue in two layouts: the surface holds red in the high byte, 0x123456, while
    // RGB puts red in the low byte.
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(0x12, 0x34, 0x56));

    // This also releases the grey pen, so it can be deleted at the end.
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    LineTo(canvas.dc, 4, 0); // moves without drawing
    // The null pen's line ran from (2, 0), where the grey one stopped, and left the canvas white
    // there.
    EXPECT_EQ(canvas.surface.at(2, 0), 0xFFFFFFu);
    SelectObject(canvas.dc, old);
    EXPECT_TRUE(DeleteObject(grey));
}

TEST(Lines, BadContextFails) {
    EXPECT_FALSE(MoveToEx(HDC{0x7777}, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(HDC{0x7777}, 1, 1));
}

} // namespace
} // namespace win16
