// Golden images: small scenes of lines, rectangles, blits and text, compared by digest.
#include "pictures.h"

#include "tests/support/golden.h"
#include "win16/gdi/text.h"

#include <gtest/gtest.h>

namespace win16 {
namespace {

using test::TinyCanvas;

// On a mismatch the images are written as NAME.png and an eight-times enlargement.
void expectGolden(const std::string& name, const Surface& surface) {
    zedova::testing::expectGolden({ZEDOVA_SOURCE_DIR "/tests/win16/gdi/golden/digests.txt", "", 8},
                                  name, surface);
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

TEST(Golden, Lines) {
    // Spokes from the centre to border points 10 apart: every octant, 45 degrees and ties,
    // and, to the right, one shallow line drawn each way.
    TinyCanvas canvas(54, 41);
    for (int k = 0; k < 40; k += 10) {
        line(canvas.dc, 20, 20, k, 0);
        line(canvas.dc, 20, 20, 40, k);
        line(canvas.dc, 20, 20, 40 - k, 40);
        line(canvas.dc, 20, 20, 0, 40 - k);
    }
    line(canvas.dc, 44, 4, 52, 6);
    line(canvas.dc, 52, 12, 44, 10);
    expectGolden("lines", canvas.surface);
}

TEST(Golden, SliderLikeOffScreenPaint) {
    // A horizontal slider 60 x 10: track along the top row, the thumb's outline below it,
    // drawn off screen and copied in one block.
    TinyCanvas window(60, 10, 0x808080);
    const HDC memory = CreateCompatibleDC(window.dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(window.dc, 60, 10);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    const HBRUSH background = CreateSolidBrush(COLOUR_WHITE);
    const RECT all = {0, 0, 60, 10};
    FillRect(memory, &all, background);
    DeleteObject(background);
    line(memory, 7, 0, 60 - 7, 0);
    const int pos = 20;
    MoveToEx(memory, pos, 1, nullptr);
    LineTo(memory, pos + 7, 8);
    LineTo(memory, pos - 7, 8);
    LineTo(memory, pos, 1);
    BitBlt(window.dc, 0, 0, 60, 10, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    expectGolden("slider", window.surface);
}

TEST(Golden, Rectangles) {
    TinyCanvas canvas(40, 30);
    const RECT face = {2, 2, 30, 20};
    FillRect(canvas.dc, &face, GetStockObject(LTGRAY_BRUSH));
    FrameRect(canvas.dc, &face, GetStockObject(BLACK_BRUSH));
    // A raised edge: white top and left inside the frame, dark grey bottom and right.
    const HPEN shadow = CreatePen(PS_SOLID, 1, COLOUR_GREY);
    SelectObject(canvas.dc, GetStockObject(WHITE_PEN));
    line(canvas.dc, 3, 18, 3, 3);
    LineTo(canvas.dc, 29, 3);
    SelectObject(canvas.dc, shadow);
    line(canvas.dc, 28, 4, 28, 18);
    LineTo(canvas.dc, 3, 18);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(shadow);
    SelectObject(canvas.dc, GetStockObject(DKGRAY_BRUSH));
    Rectangle(canvas.dc, 20, 12, 37, 27);
    const RECT inverted = {10, 8, 25, 24};
    InvertRect(canvas.dc, &inverted);
    expectGolden("rectangles", canvas.surface);
}

TEST(Golden, Blits) {
    // A 6 x 6 colour checker copied whole, partly off the source, into a clipped window
    // context with an origin, and a monochrome diagonal copied with red and yellow.
    Surface surface(40, 24, 0x808080);
    const HDC window = openWindowDC(HWND{1}, DeviceTarget{&surface, 4, 2, {2, 2, 36, 20}});
    const HDC memory = CreateCompatibleDC(window);
    const HBITMAP checker = CreateCompatibleBitmap(window, 6, 6);
    const HGDIOBJ previous = SelectObject(memory, checker);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            SetPixel(memory, x, y, (x / 2 + y / 2) % 2 != 0 ? RGB(0, 0, 160) : COLOUR_WHITE);
        }
    }
    BitBlt(window, 0, 0, 6, 6, memory, 0, 0, SRCCOPY);
    BitBlt(window, 8, 2, 10, 10, memory, 2, 2, SRCCOPY);
    BitBlt(window, 28, 12, 6, 6, memory, 0, 0, SRCCOPY); // cut by the clip
    BitBlt(window, -4, 10, 6, 6, memory, 0, 0, SRCCOPY); // cut on the left
    SelectObject(memory, previous);
    DeleteObject(checker);

    const HDC mono = CreateCompatibleDC(HDC{});
    const HBITMAP diagonal = CreateCompatibleBitmap(mono, 8, 8);
    const HGDIOBJ monoPrevious = SelectObject(mono, diagonal);
    PatBlt(mono, 0, 0, 8, 8, WHITENESS);
    line(mono, 0, 0, 8, 8);
    SetTextColor(window, RGB(255, 0, 0));
    SetBkColor(window, RGB(255, 255, 0));
    BitBlt(window, 18, 8, 8, 8, mono, 0, 0, SRCCOPY);
    SelectObject(mono, monoPrevious);
    DeleteObject(diagonal);
    DeleteDC(mono);
    DeleteDC(memory);
    closeWindowDC(window);
    expectGolden("blits", surface);
}

TEST(Golden, Text) {
    ASSERT_EQ(dialogFontError(), "");
    TinyCanvas canvas(130, 48);
    RECT label = {2, 2, 60, 14};
    DrawText(canvas.dc, "&Amount:", -1, &label, DT_LEFT | DT_SINGLELINE);
    // A push button's face: framed, its caption centred both ways.
    RECT button = {70, 2, 126, 20};
    FrameRect(canvas.dc, &button, GetStockObject(BLACK_BRUSH));
    DrawText(canvas.dc, "OK", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT radio = {2, 20, 128, 32};
    DrawText(canvas.dc, "Around &center", -1, &radio, DT_LEFT | DT_SINGLELINE);
    SetBkColor(canvas.dc, COLOUR_LIGHT_GREY);
    RECT right = {2, 34, 128, 46};
    DrawText(canvas.dc, "A&&B g\xE9j", -1, &right, DT_RIGHT | DT_SINGLELINE);
    expectGolden("text", canvas.surface);
}

} // namespace
} // namespace win16
