// Text: drawing and measuring runs of characters in the dialog font, and its metrics.
#include "win16/gdi/text.h"
#include "win16/gdi/gdi.h"

#include "win16/gdi/font.h"
#include "win16/gdi/text_run.h"

#include <cstring>

namespace win16 {

namespace gdi {

int runWidth(std::string_view text) {
    const DialogFont& font = dialogFont();
    int width = 0;
    for (char c : text) {
        // Plain char may be signed; the cast keeps bytes from 0x80 up from becoming negative
        // indexes.
        width += font.glyphs[uint8_t(c)].advance;
    }
    return width;
}

int lineHeight() {
    return dialogFont().ascent + dialogFont().descent;
}

void drawRun(const Canvas& canvas, const DeviceContext& context, int x, int y,
             std::string_view text, PixelRect clip) {
    const DialogFont& font = dialogFont();
    const PixelRect visible = intersect(clip, canvas.clip);
    // The background goes first so that the ink lands on top. Its width is the sum of the
    // advances, the same steps that move the pen below.
    if (context.backMode == OPAQUE) {
        fillPixels(canvas, intersect({x, y, x + runWidth(text), y + lineHeight()}, visible),
                   pixelFromColour(context.backColour));
    }
    const uint32_t ink = canvas.store(pixelFromColour(context.textColour));
    const int baseline = y + font.ascent;
    int pen = x;
    for (char c : text) {
        const Glyph& glyph = font.glyphs[uint8_t(c)];
        for (int row = 0; row < glyph.height; ++row) {
            // glyph.top counts rows up from the baseline: with baseline 20 and top 8, row 0 lands
            // on surface row 12.
            const int sy = baseline - glyph.top + row;
            for (int column = 0; column < glyph.width; ++column) {
                const int sx = pen + glyph.left + column;
                if (glyph.bits[size_t(row) * size_t(glyph.width) + size_t(column)] != 0 &&
                    sx >= visible.left && sx < visible.right && sy >= visible.top &&
                    sy < visible.bottom) {
                    canvas.surface->at(sx, sy) = ink;
                }
            }
        }
        // The pen moves on even when the glyph was clipped away, so later characters keep their
        // places.
        pen += glyph.advance;
    }
}

} // namespace gdi

using namespace gdi;

std::string dialogFontError() {
    return dialogFont().error;
}

// The context only has to exist: the numbers come from the dialog font alone. Internal leading is
// the height beyond the font's pixel size, held at zero or more, so height 14 and size 11 give 3.
bool GetTextMetrics(HDC context, TEXTMETRIC* metrics) {
    if (findContext(context) == nullptr || metrics == nullptr) {
        return false;
    }
    const DialogFont& font = dialogFont();
    const int height = font.ascent + font.descent;
    *metrics = {int16_t(height),
                int16_t(font.ascent),
                int16_t(font.descent),
                int16_t(std::max(0, height - font.pixelSize)),
                0,
                int16_t(font.averageWidth),
                int16_t(font.maxWidth)};
    return true;
}

bool TextOut(HDC context, int x, int y, const char* text, int count) {
    const DeviceContext* record = findContext(context);
    const std::optional<Canvas> canvas = canvasOf(context);
    if (record == nullptr || !canvas || text == nullptr || count < 0) {
        return false;
    }
    // The view takes exactly `count` bytes and needs no terminating zero. drawRun itself tells no
    // listener, so the notification follows here.
    drawRun(*canvas, *record, int16_t(x) + canvas->originX, int16_t(y) + canvas->originY,
            std::string_view(text, size_t(count)), canvas->clip);
    notifyDrawn(*canvas);
    return true;
}

uint32_t GetTextExtent(HDC context, const char* text, int count) {
    if (findContext(context) == nullptr || text == nullptr || count < 0) {
        return 0;
    }
    const int width = runWidth(std::string_view(text, size_t(count)));
    // Both sizes are cut to 16 bits: 100 wide and 14 high give 0x000E0064. A count of 0 still
    // returns the line height in the high word.
    return uint32_t(uint16_t(width)) | uint32_t(uint16_t(lineHeight())) << 16;
}

} // namespace win16
