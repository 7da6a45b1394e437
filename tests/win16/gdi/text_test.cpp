// Text: the dialog font's metrics, TextOut cells, DrawText placement, mnemonics and wrapping.
#include "pictures.h"

#include "win16/gdi/text.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace win16 {
namespace {

using test::picture;
using test::TinyCanvas;

// Checks the dialog font's metrics, the cells TextOut paints and the way DrawText places,
// underlines, clips and wraps text. Text positions are mostly tested by comparison: DrawText draws
// on one canvas, TextOut draws the expected result on another, and the two pictures must match.
// Widths are measured with widthOf where they are needed, so few glyph sizes are written down.
uint16_t widthOf(HDC dc, const char* text) {
    // GetTextExtent packs the height into the high 16 bits and the width into the low ones; the
    // cast keeps only the width.
    return uint16_t(GetTextExtent(dc, text, int(std::strlen(text))));
}

TEST(DialogFont, MetricsOfTheElevenPixelHelvetica) {
    // An empty error means the font was loaded; without it the numbers below would describe the
    // blank fallback cells.
    ASSERT_EQ(dialogFontError(), "");
    TinyCanvas canvas(1, 1);
    TEXTMETRIC metrics{};
    ASSERT_TRUE(GetTextMetrics(canvas.dc, &metrics));
    EXPECT_EQ(metrics.tmHeight, 12);
    EXPECT_EQ(metrics.tmAscent, 10);
    EXPECT_EQ(metrics.tmDescent, 2);
    EXPECT_EQ(metrics.tmInternalLeading, 1); // 12 rows for an 11-pixel font
    EXPECT_EQ(metrics.tmAveCharWidth, 6);    // 5.6 rounded
    // "AW" is 16 pixels wide and 12 high, packed as width and height.
    EXPECT_EQ(GetTextExtent(canvas.dc, "AW", 2), 16u | 12u << 16);
    // Here '&' counts as an ordinary character with a width of its own, unlike in DrawText.
    EXPECT_EQ(widthOf(canvas.dc, "&OK"), widthOf(canvas.dc, "&") + widthOf(canvas.dc, "OK"));
    // Empty text has no width but keeps the height of a line.
    EXPECT_EQ(GetTextExtent(canvas.dc, "", 0), 12u << 16);
    EXPECT_FALSE(GetTextMetrics(HDC{0x7777}, &metrics));
}

TEST(DialogFont, AMissingFileFallsBackToBlankCells) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process reads the font anew
    // The block runs in a child process, so the changed variable and the failed font stay out of
    // the other tests. It exits with 0 only if no ink was drawn, the error names the file and "ab"
    // measures 12, two blank cells of 6. The last argument is matched against what the child
    // writes to stderr.
    EXPECT_EXIT(
        {
            setenv(DIALOG_FONT_VARIABLE, "/nonexistent/font.pcf.gz", 1);
            TinyCanvas canvas(8, 12);
            TextOut(canvas.dc, 0, 0, "x", 1);
            const bool blank = picture(canvas.surface).find('#') == std::string::npos;
            const bool named =
                dialogFontError().find("/nonexistent/font.pcf.gz") != std::string::npos;
            std::exit(blank && named && widthOf(canvas.dc, "ab") == 12 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "cannot be read");
}

TEST(TextOut, InkStaysInTheCellAndOpaqueFillsIt) {
    // The grey background differs from both the black ink and the white cell fill, so either one
    // can be recognised.
    TinyCanvas canvas(12, 14, 0x808080);
    SetBkMode(canvas.dc, TRANSPARENT);
    EXPECT_TRUE(TextOut(canvas.dc, 2, 1, "A", 1));
    const std::string transparent = picture(canvas.surface);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The cell of "A" is 7 pixels wide and 12 high; placed at (2, 1) it covers columns 2
            // to 8 and rows 1 to 12.
            const bool inCell = x >= 2 && x < 9 && y >= 1 && y < 13;
            const uint32_t pixel = canvas.surface.at(x, y);
            EXPECT_TRUE(pixel == 0x808080 || (inCell && pixel == 0)) << x << ", " << y;
        }
    }
    EXPECT_NE(transparent.find('#'), std::string::npos);

    SetBkMode(canvas.dc, OPAQUE);
    // Drawn at the same place as before, so the ink must fall on the same pixels while the rest of
    // the cell turns white.
    TextOut(canvas.dc, 2, 1, "A", 1);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inCell = x >= 2 && x < 9 && y >= 1 && y < 13;
            const uint32_t pixel = canvas.surface.at(x, y);
            // Each picture row takes 13 characters, 12 pixels and a newline, so pixel (3, 2) is at
            // index 2 * 13 + 3 = 29.
            const bool ink = transparent[size_t(y * 13 + x)] == '#';
            EXPECT_EQ(pixel, !inCell ? 0x808080u : ink ? 0u : 0xFFFFFFu) << x << ", " << y;
        }
    }
}

TEST(TextOut, UsesTheTextColour) {
    TinyCanvas canvas(8, 12);
    SetTextColor(canvas.dc, RGB(0, 0, 200));
    TextOut(canvas.dc, 0, 0, "I", 1);
    // Blue ink shows as 'o'; the next check makes sure that no pixel was drawn in black instead.
    EXPECT_NE(picture(canvas.surface).find('o'), std::string::npos);
    EXPECT_EQ(picture(canvas.surface).find('#'), std::string::npos);
}

// What TextOut draws at (x, y), to compare DrawText's placement with.
std::string textOutPicture(int width, int height, int x, int y, const char* text) {
    TinyCanvas canvas(width, height);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOut(canvas.dc, x, y, text, int(std::strlen(text)));
    return picture(canvas.surface);
}

TEST(DrawText, PlacesASingleLine) {
    struct PlaceCase {
        const char* name;
        uint16_t format;
        int x, y; // where TextOut would draw the same
    };
    // "Cancel" in (4, 2)-(60, 30): 56 x 28, text 33 x 12.
    TinyCanvas measure(1, 1);
    const int width = widthOf(measure.dc, "Cancel");
    // With a width of 33 the centred text starts at 4 + 23 / 2 = 15, the division rounding down,
    // and the right-aligned text at 60 - 33 = 27. Vertically, centred text starts at 2 + 8 = 10
    // and bottom-aligned text at 18.
    const PlaceCase cases[] = {
        {"left", DT_LEFT | DT_SINGLELINE, 4, 2},
        {"centre", DT_CENTER | DT_SINGLELINE, 4 + (56 - width) / 2, 2},
        {"right", DT_RIGHT | DT_SINGLELINE, 60 - width, 2},
        {"centre, vertically too", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 4 + (56 - width) / 2,
         2 + (28 - 12) / 2},
        {"bottom", DT_BOTTOM | DT_SINGLELINE, 4, 30 - 12},
    };
    for (const PlaceCase& c : cases) {
        TinyCanvas canvas(64, 32);
        SetBkMode(canvas.dc, TRANSPARENT);
        RECT rect = {4, 2, 60, 30};
        DrawText(canvas.dc, "Cancel", -1, &rect, c.format);
        EXPECT_EQ(picture(canvas.surface), textOutPicture(64, 32, c.x, c.y, "Cancel")) << c.name;
    }
}

TEST(DrawText, MnemonicsUnderlineTheNextCharacter) {
    TinyCanvas canvas(40, 14);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT rect = {1, 0, 40, 14};
    DrawText(canvas.dc, "O&K", -1, &rect, DT_LEFT | DT_SINGLELINE);

    TinyCanvas expected(40, 14);
    SetBkMode(expected.dc, TRANSPARENT);
    TextOut(expected.dc, 1, 0, "OK", 2);
    const int left = 1 + widthOf(expected.dc, "O");
    // One pixel row, 11, the last of the 12-row cell, and exactly as wide as the "K". The casts
    // are needed because braces do not allow narrowing from int.
    const RECT underline = {int16_t(left), 11, int16_t(left + widthOf(expected.dc, "K")), 12};
    FillRect(expected.dc, &underline, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(picture(canvas.surface), picture(expected.surface));

    struct Literal {
        const char* text;
        uint16_t format;
        const char* drawn;
    };
    // A doubled '&' draws one, DT_NOPREFIX draws the text as it stands, and a lone '&' at the end
    // disappears.
    for (const Literal c : {Literal{"A&&B", 0, "A&B"}, Literal{"A&&B", DT_NOPREFIX, "A&&B"},
                            Literal{"&K", DT_NOPREFIX, "&K"}, Literal{"AB&", 0, "AB"}}) {
        TinyCanvas drawn(40, 14);
        SetBkMode(drawn.dc, TRANSPARENT);
        RECT box = {0, 0, 40, 14};
        DrawText(drawn.dc, c.text, -1, &box, c.format | DT_SINGLELINE);
        EXPECT_EQ(picture(drawn.surface), textOutPicture(40, 14, 0, 0, c.drawn)) << c.text;
    }
}

TEST(DrawText, ClipsToTheRectangleUnlessToldNot) {
    TinyCanvas canvas(30, 14);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT rect = {0, 0, 5, 14};
    DrawText(canvas.dc, "WWW", -1, &rect, DT_SINGLELINE);
    // The rectangle ends at column 5, so everything from there on must still be white.
    for (int y = 0; y < 14; ++y) {
        for (int x = 5; x < 30; ++x) {
            ASSERT_EQ(canvas.surface.at(x, y), 0xFFFFFFu) << x << ", " << y;
        }
    }
    // This draws over the clipped text at the same position, so the ink already there coincides
    // and the picture equals that of a single TextOut.
    DrawText(canvas.dc, "WWW", -1, &rect, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(picture(canvas.surface), textOutPicture(30, 14, 0, 0, "WWW"));
}

TEST(DrawText, MeasuresAndWrapsLines) {
    TinyCanvas canvas(60, 40);
    const int pair = widthOf(canvas.dc, "aa bb");
    RECT single = {3, 4, 100, 100};
    // DT_CALCRECT writes the measured size into the rectangle's right and bottom edges, counted
    // from its left and top, and the call returns the text height.
    EXPECT_EQ(DrawText(canvas.dc, "&aa bb", -1, &single, DT_CALCRECT | DT_SINGLELINE), 12);
    EXPECT_EQ(single.right, 3 + pair); // the '&' is not measured
    EXPECT_EQ(single.bottom, 16);

    // One pixel too narrow for both words, so the line must break at the space, giving two lines
    // of 12 rows.
    RECT narrow = {0, 0, int16_t(pair - 1), 100};
    EXPECT_EQ(DrawText(canvas.dc, "aa bb", -1, &narrow, DT_CALCRECT | DT_WORDBREAK), 24);
    EXPECT_EQ(narrow.right, widthOf(canvas.dc, "bb")); // the wider line

    RECT tabbed = {0, 0, 100, 20}; // a tab stop every 8 average widths: 48 pixels
    DrawText(canvas.dc, "a\tb", -1, &tabbed, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // "a" ends before the first stop, so the tab moves "b" to column 48.
    EXPECT_EQ(tabbed.right, 48 + widthOf(canvas.dc, "b"));

    RECT lines = {0, 0, 60, 40};
    // Both "\n" and "\r\n" end a line, which makes three lines of 12 rows; the widest one sets the
    // right edge.
    EXPECT_EQ(DrawText(canvas.dc, "one\ntwo\r\nthree", -1, &lines, DT_CALCRECT), 36);
    EXPECT_EQ(lines.right, widthOf(canvas.dc, "three"));

    // Wrapped lines are drawn one below the other, the spaces at the wrap dropped.
    TinyCanvas drawn(60, 40);
    SetBkMode(drawn.dc, TRANSPARENT);
    RECT box = {0, 0, int16_t(pair - 1), 40};
    EXPECT_EQ(DrawText(drawn.dc, "aa  bb", -1, &box, DT_WORDBREAK), 24);
    TinyCanvas expected(60, 40);
    SetBkMode(expected.dc, TRANSPARENT);
    TextOut(expected.dc, 0, 0, "aa", 2);
    // The second word starts at column 0, one line height down; a space kept at the wrap would
    // shift it to the right.
    TextOut(expected.dc, 0, 12, "bb", 2);
    EXPECT_EQ(picture(drawn.surface), picture(expected.surface));
}

} // namespace
} // namespace win16
