// Contexts and objects: window origin and clip, memory contexts, selection, deletion, leaks.
#include "pictures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace win16 {
namespace {

using test::picture;

// Exercises device contexts and the objects selected into them, checking return values, the pixels
// that land in a Surface and the totals from gdiCounts. A window context is opened over a
// DeviceTarget, which gives a surface, an origin and a clip in surface coordinates, and it goes
// back through closeWindowDC. A memory context draws into the bitmap selected into it and ends
// with DeleteDC. A selected bitmap must be swapped out, or its context deleted, before
// DeleteObject accepts it. The draw listener and the desktop surface are shared state, so the
// tests that change them reset them before they end.
TEST(WindowContext, DrawsAtTheOriginInsideTheClip) {
    Surface surface(8, 6);
    const HDC dc = openWindowDC(HWND{7}, DeviceTarget{&surface, 3, 2, {2, 1, 7, 5}});
    ASSERT_NE(dc, HDC{});
    // With the origin at (3, 2) this reaches from surface (-7, -8) to (23, 22), far past every
    // edge, so only the clip shapes the result: columns 2 to 6 and rows 1 to 4.
    const RECT everything = {-10, -10, 20, 20};
    FillRect(dc, &everything, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(picture(surface), "........\n"
                                "..#####.\n"
                                "..#####.\n"
                                "..#####.\n"
                                "..#####.\n"
                                "........\n");
    const RECT corner = {0, 0, 1, 1}; // logical (0, 0) is surface (3, 2)
    FillRect(dc, &corner, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(surface.at(3, 2), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, -1, -1), COLOUR_BLACK); // surface (2, 1), inside the clip
    EXPECT_EQ(GetPixel(dc, -2, -1), CLR_INVALID);  // surface (1, 1), outside it
    closeWindowDC(dc);
    EXPECT_EQ(FillRect(dc, &corner, GetStockObject(BLACK_BRUSH)), 0); // closed
}

TEST(WindowContext, ClipIsCutToTheSurfaceAndNullSurfaceIsRefused) {
    Surface surface(3, 2);
    // The clip reaches past the surface on all four sides; a fill that followed it alone would
    // address pixels outside the 3 x 2 surface.
    const HDC dc = openWindowDC(HWND{7}, DeviceTarget{&surface, 0, 0, {-5, -5, 50, 50}});
    const RECT everything = {-10, -10, 20, 20};
    FillRect(dc, &everything, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(picture(surface), "###\n###\n");
    closeWindowDC(dc);
    EXPECT_EQ(openWindowDC(HWND{7}, DeviceTarget{}), HDC{});
}

// The listener receives nothing but the window, so its record lives outside it, and the test
// clears the record before use.
std::vector<uint16_t> notified;
void remember(HWND window) {
    notified.push_back(handleValue(window));
}

TEST(WindowContext, DrawingToAWindowTellsTheListener) {
    notified.clear();
    setDrawListener(remember);
    Surface surface(4, 4);
    const HDC window = openWindowDC(HWND{9}, DeviceTarget{&surface, 0, 0, {0, 0, 4, 4}});
    const HDC memory = CreateCompatibleDC(window);
    const RECT rect = {0, 0, 2, 2};
    FillRect(memory, &rect, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(notified.empty());
    FillRect(window, &rect, GetStockObject(BLACK_BRUSH));
    // One fill gives one entry, and it holds the window's handle, not the context's.
    EXPECT_EQ(notified, std::vector<uint16_t>{9});
    // The listener is not tied to this test's contexts; left in place it would go on recording
    // what later tests draw.
    setDrawListener(nullptr);
    DeleteDC(memory);
    closeWindowDC(window);
}

TEST(ScreenContext, DrawsOnTheDesktop) {
    const HDC screen = openScreenDC();
    // The desktop is 640 x 480 here, so (639, 479) is its last pixel and x = 640 is already
    // outside.
    EXPECT_EQ(GetPixel(screen, 639, 479), colourFromPixel(DESKTOP_PIXEL));
    EXPECT_EQ(GetPixel(screen, 640, 0), CLR_INVALID);
    SetPixel(screen, 5, 5, COLOUR_BLACK);
    EXPECT_EQ(desktopSurface().at(5, 5), 0u);
    closeWindowDC(screen);
    // Resizing to the same size still repaints the desktop, which also removes the black pixel set
    // above.
    resizeDesktop(640, 480);
    EXPECT_EQ(desktopSurface().at(5, 5), DESKTOP_PIXEL);
}

TEST(MemoryContext, StartsWithAOnePixelMonochromeBitmap) {
    const HDC memory = CreateCompatibleDC(HDC{});
    ASSERT_NE(memory, HDC{});
    // Two columns are read from a bitmap one pixel wide: the second gives CLR_INVALID, which the
    // picture shows as a space.
    EXPECT_EQ(picture(memory, 2, 1), ". \n"); // 1 x 1, white
    // A monochrome bitmap stores only black or white, so the light grey 200 reads back as white
    // and the darker 100 as black.
    SetPixel(memory, 0, 0, RGB(200, 200, 200));
    EXPECT_EQ(GetPixel(memory, 0, 0), COLOUR_WHITE);
    SetPixel(memory, 0, 0, RGB(100, 100, 100));
    EXPECT_EQ(GetPixel(memory, 0, 0), COLOUR_BLACK);

    // Compatible with a memory context: its bitmap's format, so monochrome here.
    const HBITMAP monochrome = CreateCompatibleBitmap(memory, 3, 1);
    const HGDIOBJ original = SelectObject(memory, monochrome);
    ASSERT_NE(original, HGDIOBJ{});
    EXPECT_EQ(picture(memory, 3, 1), "###\n"); // new bitmaps are black
    // SetPixel returns the colour that was stored, not the one asked for: pure red ends up black
    // here.
    EXPECT_EQ(SetPixel(memory, 1, 0, RGB(255, 0, 0)), COLOUR_BLACK);
    // Putting the original back releases the monochrome bitmap, without which the DeleteObject
    // below would be refused.
    EXPECT_EQ(SelectObject(memory, original), monochrome);
    EXPECT_TRUE(DeleteObject(monochrome));
    EXPECT_FALSE(DeleteObject(original)); // the context's own: it goes with DeleteDC
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_EQ(CreateCompatibleDC(HDC{0x7777}), HDC{});
}

TEST(MemoryContext, BitmapsCompatibleWithWindowsAreColour) {
    test::TinyCanvas canvas(2, 2);
    // Made from the window's context on purpose: a new memory context holds a monochrome bitmap,
    // and one compatible with that would lose the colour.
    const HBITMAP colour = CreateCompatibleBitmap(canvas.dc, 2, 2);
    const HDC memory = CreateCompatibleDC(canvas.dc);
    SelectObject(memory, colour);
    SetPixel(memory, 1, 1, RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(memory, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(memory, 2, 1), CLR_INVALID);
    // The bitmap is still selected at this point; deleting the context releases it, so
    // DeleteObject can then succeed.
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(colour));

    struct SizeCase {
        int width, height;
        bool made;
    };
    // An empty 0 x 0 bitmap is allowed, while a negative side or a width of 40000, past the signed
    // 16-bit range, gives a null handle.
    for (const SizeCase c : {SizeCase{0, 0, true}, SizeCase{-1, 4, false}, SizeCase{4, -1, false},
                             SizeCase{40000, 1, false}}) {
        const HBITMAP bitmap = CreateCompatibleBitmap(canvas.dc, c.width, c.height);
        EXPECT_EQ(bitmap != HGDIOBJ{}, c.made) << c.width << " x " << c.height;
        // The result is not checked, because the handle is null for the refused sizes.
        DeleteObject(bitmap);
    }
    EXPECT_EQ(CreateCompatibleBitmap(HDC{0x7777}, 2, 2), HGDIOBJ{});
}

TEST(Objects, SelectionRules) {
    test::TinyCanvas canvas(2, 2);
    const HDC first = CreateCompatibleDC(canvas.dc);
    const HDC second = CreateCompatibleDC(canvas.dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(canvas.dc, 2, 2);
    EXPECT_EQ(SelectObject(canvas.dc, bitmap), HGDIOBJ{}); // not into a window's context
    const HGDIOBJ original = SelectObject(first, bitmap);
    EXPECT_NE(original, HGDIOBJ{});
    EXPECT_EQ(SelectObject(first, bitmap), bitmap);     // again: itself
    EXPECT_EQ(SelectObject(second, bitmap), HGDIOBJ{}); // in one context only
    EXPECT_FALSE(DeleteObject(bitmap));                 // still selected
    // Swapping the original back in returns the bitmap and ends its selection, so the same
    // DeleteObject that failed above now works.
    EXPECT_EQ(SelectObject(first, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(first, bitmap), HGDIOBJ{}); // deleted

    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // A new memory context starts with the stock white brush, which is what the first brush
    // selection returns.
    EXPECT_EQ(SelectObject(first, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush));
    DeleteDC(first); // lets go of the brush
    EXPECT_TRUE(DeleteObject(brush));
    DeleteDC(second);
    EXPECT_FALSE(DeleteDC(canvas.dc)); // a window's context goes back through closeWindowDC
}

TEST(Objects, StockObjects) {
    std::vector<uint16_t> seen;
    for (int index = WHITE_BRUSH; index <= NULL_PEN; ++index) {
        const HGDIOBJ object = GetStockObject(index);
        ASSERT_NE(object, HGDIOBJ{}) << index;
        EXPECT_GT(handleValue(object), 30); // never a small number such as a colour index
        seen.push_back(handleValue(object));
    }
    // std::unique only finds equal neighbours, so the handles must be sorted for it to prove that
    // no two stock objects share one.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(GetStockObject(9), HGDIOBJ{});
    EXPECT_EQ(GetStockObject(-1), HGDIOBJ{});
    // The call reports success but the brush stays usable, as the black fill below shows.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))); // ignored
    test::TinyCanvas canvas(1, 1);
    const RECT rect = {0, 0, 1, 1};
    FillRect(canvas.dc, &rect, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(canvas.surface.at(0, 0), 0u);
    struct Grey {
        int index;
        uint32_t pixel;
    };
    // White comes last, after dark grey, so its fill has to change the pixel to pass.
    for (const Grey g : {Grey{LTGRAY_BRUSH, 0xC0C0C0}, Grey{GRAY_BRUSH, 0x808080},
                         Grey{DKGRAY_BRUSH, 0x404040}, Grey{WHITE_BRUSH, 0xFFFFFF}}) {
        FillRect(canvas.dc, &rect, GetStockObject(g.index));
        EXPECT_EQ(canvas.surface.at(0, 0), g.pixel) << g.index;
    }
}

TEST(Objects, AnOffScreenPaintLeavesNothingBehind) {
    // A control's paint: memory context and bitmap made, drawn, copied and deleted each time.
    const GdiCounts before = gdiCounts();
    Surface surface(20, 10);
    // Three rounds make a leak add up: one handle lost per paint would leave a count three higher
    // than before.
    for (int paint = 0; paint < 3; ++paint) {
        const HDC dc = openWindowDC(HWND{3}, DeviceTarget{&surface, 0, 0, {0, 0, 20, 10}});
        const HDC memory = CreateCompatibleDC(dc);
        const HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 10);
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        const HBRUSH fill = CreateSolidBrush(COLOUR_WHITE);
        const RECT all = {0, 0, 20, 10};
        FillRect(memory, &all, fill);
        // The brush was passed to FillRect and never selected, so it can be deleted while the
        // context lives on.
        DeleteObject(fill);
        MoveToEx(memory, 7, 0, nullptr);
        // The end point is left out, so the line covers columns 7 to 12, six pixels.
        LineTo(memory, 13, 0);
        BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, SRCCOPY);
        // The order matters: the bitmap is swapped out first, since a selected bitmap cannot be
        // deleted.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        closeWindowDC(dc);
    }
    EXPECT_EQ(gdiCounts().contexts, before.contexts);
    EXPECT_EQ(gdiCounts().objects, before.objects);
    // The first 21 characters are the top row, 20 pixels and the newline.
    EXPECT_EQ(picture(surface).substr(0, 21), ".......######.......\n");
}

} // namespace
} // namespace win16
