// Blits: copying between contexts, clipping on both sides, overlaps, monochrome conversions.
#include "pictures.h"

#include <gtest/gtest.h>

namespace win16 {
namespace {

using test::picture;
using test::TinyCanvas;

// A 3 x 2 colour bitmap in a memory context, pixels "#.#" / ".##".
struct Source {
    HDC memory{};
    HBITMAP bitmap{};
    // Kept so that the destructor can put it back before deleting the bitmap.
    HGDIOBJ previous{};
    explicit Source(HDC like, int width = 3, int height = 2) {
        memory = CreateCompatibleDC(like);
        // Made to match the given context and not the new memory context, which starts with a
        // monochrome bitmap and would yield another one.
        bitmap = CreateCompatibleBitmap(like, width, height);
        previous = SelectObject(memory, bitmap);
        const RECT all = {0, 0, int16_t(width), int16_t(height)};
        // White over the whole bitmap first, so that the four black pixels below make up the
        // complete picture.
        FillRect(memory, &all, GetStockObject(WHITE_BRUSH));
        SetPixel(memory, 0, 0, COLOUR_BLACK);
        SetPixel(memory, 2, 0, COLOUR_BLACK);
        SetPixel(memory, 1, 1, COLOUR_BLACK);
        SetPixel(memory, 2, 1, COLOUR_BLACK);
    }
    ~Source() {
        // The bitmap has to leave the context before it is deleted, since an object still selected
        // must not be deleted.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
};

struct BlitCase {
    const char* name;
    int x, y, width, height, sourceX, sourceY;
    const char* expected; // 6 x 4
};

// The destination starts white, so each dot outside the copied part shows a pixel left alone. A
// clipped edge must not shift the rest: with source origin (-1, -1) the source's first pixel lands
// on (1, 1), and row 0 and column 0 stay untouched.
const BlitCase blitCases[] = {
    {"whole source", 1, 1, 3, 2, 0, 0,
     "......\n"
     ".#.#..\n"
     "..##..\n"
     "......\n"},
    {"part of the source", 0, 0, 2, 1, 1, 1,
     "##....\n"
     "......\n"
     "......\n"
     "......\n"},
    {"beyond the source: only what exists is copied", 2, 1, 6, 6, 1, 0,
     "......\n"
     "...#..\n"
     "..##..\n"
     "......\n"},
    {"source origin negative", 0, 0, 4, 3, -1, -1,
     "......\n"
     ".#.#..\n"
     "..##..\n"
     "......\n"},
    {"clipped by the destination", 4, 3, 3, 2, 0, 0,
     "......\n"
     "......\n"
     "......\n"
     "....#.\n"},
    {"empty extent", 1, 1, 0, 2, 0, 0,
     "......\n"
     "......\n"
     "......\n"
     "......\n"},
};

TEST(BitBlt, CopiesClippedToSourceAndDestination) {
    for (const BlitCase& c : blitCases) {
        TinyCanvas canvas(6, 4);
        Source source(canvas.dc);
        // Success is expected for the empty extent and the clipped copies too, not just when
        // something was drawn in full.
        EXPECT_TRUE(BitBlt(canvas.dc, c.x, c.y, c.width, c.height, source.memory, c.sourceX,
                           c.sourceY, SRCCOPY))
            << c.name;
        EXPECT_EQ(picture(canvas.surface), c.expected) << c.name;
    }
}

TEST(BitBlt, HonoursAWindowContextsOriginAndClip) {
    Surface surface(6, 4);
    // The context's origin is (2, 1), while the clip is in surface coordinates and allows columns
    // 0 to 3. Of the source's three columns two are therefore visible, at surface columns 2 and 3.
    const HDC dc = openWindowDC(HWND{5}, DeviceTarget{&surface, 2, 1, {0, 0, 4, 4}});
    Source source(dc);
    BitBlt(dc, 0, 0, 3, 2, source.memory, 0, 0, SRCCOPY); // surface (2, 1), cut at column 4
    EXPECT_EQ(picture(surface), "......\n"
                                "..#...\n"
                                "...#..\n"
                                "......\n");
    // Reading from a window context reads only its visible pixels.
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP copy = CreateCompatibleBitmap(dc, 4, 2);
    const HGDIOBJ previous = SelectObject(memory, copy);
    // Columns 0 to 3 of the context are surface columns 2 to 5. The last two lie outside the clip,
    // so the new bitmap keeps its initial black there.
    BitBlt(memory, 0, 0, 4, 2, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(picture(memory, 4, 2), "#.##\n.###\n"); // columns 2 and 3 were never copied
    SelectObject(memory, previous);
    DeleteObject(copy);
    DeleteDC(memory);
    closeWindowDC(dc);
}

TEST(BitBlt, OverlappingCopyWithinOneSurface) {
    TinyCanvas canvas(6, 1);
    canvas.surface.at(0, 0) = 0;
    canvas.surface.at(2, 0) = 0;
    // Source and destination overlap by all but one column. Copying left to right in place would
    // carry the black of column 0 along the whole row, giving ######.
    BitBlt(canvas.dc, 1, 0, 5, 1, canvas.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(picture(canvas.surface), "##.#..\n"); // no smear: read before written
}

TEST(BitBlt, MonochromeAndColourConvert) {
    TinyCanvas canvas(3, 1);
    // Monochrome to colour: black takes the text colour, white the background colour.
    const HDC mono = CreateCompatibleDC(HDC{});
    // A context made from no other holds a monochrome bitmap, so one compatible with it is
    // monochrome too.
    const HBITMAP bits = CreateCompatibleBitmap(mono, 2, 1);
    const HGDIOBJ previous = SelectObject(mono, bits);
    // Just the second pixel is set; the first relies on a new bitmap starting black.
    SetPixel(mono, 1, 0, COLOUR_WHITE);
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    BitBlt(canvas.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.surface.at(0, 0), 0xFF0000u);
    EXPECT_EQ(canvas.surface.at(1, 0), 0x0000FFu);

    // Colour to monochrome: the source's background colour becomes white, all else black.
    canvas.surface.at(0, 0) = 0x123456;
    canvas.surface.at(1, 0) = 0x654321;
    // The conversion is needed because a colour value keeps red in its low byte, while a surface
    // pixel keeps it in bits 16 to 23.
    SetBkColor(canvas.dc, colourFromPixel(0x654321));
    // The match is on the exact background colour, not on brightness: 0x123456 is not black, yet
    // it becomes black because it differs.
    BitBlt(mono, 0, 0, 2, 1, canvas.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(picture(mono, 2, 1), "#.\n");
    SelectObject(mono, previous);
    DeleteObject(bits);
    DeleteDC(mono);
}

TEST(BitBlt, RasterOperations) {
    struct RopCase {
        uint32_t rop;
        const char* expected; // dest ".#.#" with source "..##"; black is 0, white all ones
    };
    // Read black as 0 and white as 1: the destination is 1010 and the source 1100. SRCPAINT ors
    // them to 1110, SRCAND gives 1000 and SRCINVERT 0110. PATCOPY takes the brush alone, and its
    // grey is drawn as o.
    const RopCase cases[] = {
        {SRCCOPY, "..##\n"},   {SRCPAINT, "...#\n"},   {SRCAND, ".###\n"},
        {SRCINVERT, "#..#\n"}, {NOTSRCCOPY, "##..\n"}, {DSTINVERT, "#.#.\n"},
        {BLACKNESS, "####\n"}, {WHITENESS, "....\n"},  {PATCOPY, "oooo\n"},
    };
    for (const RopCase& c : cases) {
        // New surfaces for each operation, because several of them read the destination that the
        // previous one would have changed.
        TinyCanvas canvas(4, 1);
        TinyCanvas source(4, 1);
        canvas.surface.at(1, 0) = canvas.surface.at(3, 0) = 0;
        source.surface.at(2, 0) = source.surface.at(3, 0) = 0;
        SelectObject(canvas.dc, GetStockObject(GRAY_BRUSH));
        EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 1, source.dc, 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(picture(canvas.surface), c.expected) << std::hex << c.rop;
    }
    TinyCanvas canvas(1, 1);
    // An unknown operation must be refused, and so must one that needs a source when there is
    // none.
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, canvas.dc, 0, 0, 0x00123456));
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, HDC{}, 0, 0, SRCCOPY));
    EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 1, 1, BLACKNESS));
    EXPECT_EQ(canvas.surface.at(0, 0), 0u);
    // PatBlt has no source to read, so an operation that needs one fails where BLACKNESS succeeds.
    EXPECT_FALSE(PatBlt(canvas.dc, 0, 0, 1, 1, SRCCOPY));
}

TEST(DrawSurface, CopiesNativePixelsClipped) {
    Surface surface(4, 2);
    // Origin column 1 with a clip ending before column 3 leaves room for two of the three pixel
    // columns, so the third is cut off.
    const HDC dc = openWindowDC(HWND{5}, DeviceTarget{&surface, 1, 0, {0, 0, 3, 2}});
    Surface pixels(3, 2, 0x00000000);
    pixels.at(0, 1) = 0x00FFFFFF;
    EXPECT_TRUE(drawSurface(dc, 0, 0, pixels));
    EXPECT_EQ(picture(surface), ".##.\n..#.\n");
    closeWindowDC(dc);
    // The handle ended with closeWindowDC, so drawing through it must report failure.
    EXPECT_FALSE(drawSurface(dc, 0, 0, pixels));
}

} // namespace
} // namespace win16
