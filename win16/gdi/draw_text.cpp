// DrawText: lines, alignment, word wrapping, tabs and '&' mnemonic underlines in a rectangle.
#include "win16/gdi/font.h"
#include "win16/gdi/text.h"
#include "win16/gdi/text_run.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace win16 {

using namespace gdi;

namespace {

// Lays out text in a rectangle and draws or measures it. DrawText first resolves '&' prefixes into
// characters that each carry their own underline flag, so the flag survives wrapping. breakLines
// then splits them into lines, unless a single line is asked for, and drawLine paints each one.
// Measuring, wrapping, alignment and drawing share the offsets from penPositions, so they agree on
// where a character ends. Layout is in logical pixels; the canvas origin is added only for
// clipping and drawing.
struct Character {
    char code;
    bool underlined;
};
using Line = std::vector<Character>;

constexpr int TAB_COLUMNS = 8; // a tab stop every 8 average character widths

// "&x" underlines x, "&&" is one '&', and a '&' at the very end is dropped.
Line resolvePrefixes(std::string_view text, bool prefixes) {
    Line characters;
    for (size_t i = 0; i < text.size(); ++i) {
        if (prefixes && text[i] == '&') {
            // Steps onto the character after the '&', so that character is taken literally and the
            // second '&' of a pair does not start another prefix.
            if (++i == text.size()) {
                break;
            }
            characters.push_back({text[i], text[i] != '&'});
        } else {
            characters.push_back({text[i], false});
        }
    }
    return characters;
}

// The pen's offset after each character of a line; tabs move to the next stop when expanded.
std::vector<int> penPositions(const Line& line, bool expandTabs) {
    const DialogFont& font = dialogFont();
    const int stop = TAB_COLUMNS * font.averageWidth;
    std::vector<int> after;
    int pen = 0;
    for (const Character& c : line) {
        if (expandTabs && c.code == '\t') {
            // Moves to the next stop even when the pen is already on one. With an average width of
            // 6 the stops are 48 apart: a pen at 0 goes to 48, at 48 or 50 to 96.
            pen = (pen / stop + 1) * stop;
        } else {
            // The cast keeps bytes above 127 from becoming negative indices where char is signed.
            pen += font.glyphs[uint8_t(c.code)].advance;
        }
        after.push_back(pen);
    }
    return after;
}

int lineWidth(const Line& line, bool expandTabs) {
    const std::vector<int> after = penPositions(line, expandTabs);
    return after.empty() ? 0 : after.back();
}

bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

// Splits at line breaks ("\r\n", "\n" or "\r") and, with word breaking, at the last space that
// keeps a line within `width`. A word wider than the line stays whole; the spaces at a wrap
// are dropped.
std::vector<Line> breakLines(const Line& text, bool wordBreak, bool expandTabs, int width) {
    std::vector<Line> lines;
    Line current;
    // Runs one step past the end so that the last line is flushed too. Empty text therefore gives
    // one empty line, and "a\n" gives two.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text[i].code)) {
            current.push_back(text[i]);
            continue;
        }
        // One paragraph ends here: wrap it.
        while (wordBreak && lineWidth(current, expandTabs) > width) {
            const std::vector<int> after = penPositions(current, expandTabs);
            size_t cut = 0;
            for (size_t k = 1; k < current.size(); ++k) {
                // A space qualifies when the text before it fits; the space itself may stick out.
                // With 6-pixel characters and a width of 45, "aaa bbb ccc" measures 66; the second
                // space (k = 7) follows 42 pixels, so the first line is "aaa bbb" and "ccc"
                // remains.
                if (current[k].code == ' ' && after[k - 1] <= width) {
                    cut = k;
                }
            }
            if (cut == 0) { // no space within the width: break after the first word
                for (size_t k = 1; k < current.size() && cut == 0; ++k) {
                    cut = current[k].code == ' ' ? k : 0;
                }
            }
            // One word is left with nowhere to cut. Without this exit the loop would never end, as
            // nothing more would be removed from the line.
            if (cut == 0) {
                break;
            }
            size_t next = cut;
            while (next < current.size() && current[next].code == ' ') {
                ++next;
            }
            lines.emplace_back(current.begin(), current.begin() + long(cut));
            current.erase(current.begin(), current.begin() + long(next));
        }
        lines.push_back(std::move(current));
        // A moved-from vector has no guaranteed content, so it is emptied before the next
        // paragraph is gathered.
        current.clear();
        // Skips the '\n' of a "\r\n" pair, which would otherwise end a second, empty line.
        if (i + 1 < text.size() && text[i].code == '\r' && text[i + 1].code == '\n') {
            ++i;
        }
    }
    return lines;
}

// Takes x and y in surface pixels and draws character by character, so that tabs and underlines
// fall at the offsets used for measuring.
void drawLine(const Canvas& canvas, const DeviceContext& context, int x, int y, const Line& line,
              bool expandTabs, PixelRect clip) {
    const DialogFont& font = dialogFont();
    const std::vector<int> after = penPositions(line, expandTabs);
    const uint32_t ink = pixelFromColour(context.textColour);
    // The second limit keeps the underline within the line's own height when there is little room
    // below the baseline.
    const int underlineRow = y + std::min(font.ascent + 1, lineHeight() - 1);
    int pen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char code = line[i].code;
        if (expandTabs && code == '\t') {
            // A tab has no run to draw, so its gap is filled here; otherwise old pixels would show
            // through between opaque cells.
            if (context.backMode == OPAQUE) {
                fillPixels(canvas, intersect({x + pen, y, x + after[i], y + lineHeight()}, clip),
                           pixelFromColour(context.backColour));
            }
        } else {
            drawRun(canvas, context, x + pen, y, std::string_view(&code, 1), clip);
        }
        if (line[i].underlined) {
            fillPixels(canvas,
                       intersect({x + pen, underlineRow, x + after[i], underlineRow + 1}, clip),
                       ink);
        }
        pen = after[i];
    }
}

} // namespace

int DrawText(HDC context, const char* text, int count, RECT* rect, uint16_t format) {
    const DeviceContext* record = findContext(context);
    const std::optional<Canvas> canvas = canvasOf(context);
    if (record == nullptr || !canvas || text == nullptr || rect == nullptr) {
        return 0;
    }
    // A negative count means the text ends at its NUL; otherwise exactly count bytes are read.
    const size_t length = count < 0 ? std::strlen(text) : size_t(count);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const bool expandTabs = (format & DT_EXPANDTABS) != 0;
    const Line characters =
        resolvePrefixes(std::string_view(text, length), (format & DT_NOPREFIX) == 0);
    const int width = rect->right - rect->left;
    const std::vector<Line> lines =
        singleLine ? std::vector<Line>{characters}
                   : breakLines(characters, (format & DT_WORDBREAK) != 0, expandTabs, width);
    const int height = int(lines.size()) * lineHeight();

    if ((format & DT_CALCRECT) != 0) {
        int widest = 0;
        for (const Line& line : lines) {
            widest = std::max(widest, lineWidth(line, expandTabs));
        }
        // Measuring changes only right and bottom, keeping left and top, and returns before
        // anything is drawn. The results wrap to 16 bits.
        rect->right = int16_t(rect->left + widest);
        rect->bottom = int16_t(rect->top + height);
        return height;
    }

    int top = rect->top;
    if (singleLine && (format & DT_VCENTER) != 0) {
        // A 20-pixel rectangle with an 11-pixel line starts it (20 - 11) / 2 = 4 pixels down. Text
        // taller than the rectangle gives a negative offset and begins above it.
        top = rect->top + (rect->bottom - rect->top - height) / 2;
    } else if (singleLine && (format & DT_BOTTOM) != 0) {
        top = rect->bottom - height;
    }
    const PixelRect area = {rect->left + canvas->originX, rect->top + canvas->originY,
                            rect->right + canvas->originX, rect->bottom + canvas->originY};
    // DT_NOCLIP lifts only the limit to the rectangle; the canvas clip still applies below.
    const PixelRect clip = (format & DT_NOCLIP) != 0 ? canvas->clip : area;
    int y = top;
    for (const Line& line : lines) {
        int x = rect->left;
        // Centring wins when both alignment flags are set. Each line is aligned by its own width.
        if ((format & DT_CENTER) != 0) {
            x = rect->left + (width - lineWidth(line, expandTabs)) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect->right - lineWidth(line, expandTabs);
        }
        drawLine(*canvas, *record, x + canvas->originX, y + canvas->originY, line, expandTabs,
                 intersect(clip, canvas->clip));
        y += lineHeight();
    }
    notifyDrawn(*canvas);
    // Includes the vertical offset: in the 20-pixel example above the result is 4 + 11 = 15, not
    // 11.
    return y - rect->top; // from the rectangle's top to the bottom of the last line
}

} // namespace win16
