// Text in the dialog font: drawing, measuring, colours and the font's metrics.
#pragma once

#include "win16/gdi/gdi.h"

#include <cstdint>
#include <string>

namespace win16 {

// The dialog font is the 11-pixel Helvetica bitmap font of the 100-dpi X11 fonts, read with
// FreeType from this path or from the one in the environment variable WIN16_DIALOG_FONT.
// Text is a string of ISO 8859-1 bytes.
constexpr const char* DIALOG_FONT_PATH = "/usr/share/fonts/X11/100dpi/helvR08-ISO8859-1.pcf.gz";
constexpr const char* DIALOG_FONT_VARIABLE = "WIN16_DIALOG_FONT";
// Empty when the font loaded; else why not (the text calls then draw nothing but measure
// every character as 6 x 11 so that layouts still work).
std::string dialogFontError();

// Pixel metrics of the font (a subset of the real record's fields).
struct TEXTMETRIC {
    int16_t tmHeight;  // ascent + descent: the line height
    int16_t tmAscent;  // rows above the baseline
    int16_t tmDescent; // rows below it
    int16_t tmInternalLeading;
    int16_t tmExternalLeading;
    int16_t tmAveCharWidth; // the font's average width, rounded
    int16_t tmMaxCharWidth;
};
bool GetTextMetrics(HDC context, TEXTMETRIC* metrics);

// The cell's top-left corner is (x, y); the current position is neither used nor moved.
bool TextOut(HDC context, int x, int y, const char* text, int count);
// Low word the width, high word the height of `count` characters, '&' included.
uint32_t GetTextExtent(HDC context, const char* text, int count);

constexpr uint16_t DT_LEFT = 0x0000;
constexpr uint16_t DT_CENTER = 0x0001;
constexpr uint16_t DT_RIGHT = 0x0002;
constexpr uint16_t DT_VCENTER = 0x0004; // with DT_SINGLELINE
constexpr uint16_t DT_BOTTOM = 0x0008;  // with DT_SINGLELINE
constexpr uint16_t DT_WORDBREAK = 0x0010;
constexpr uint16_t DT_SINGLELINE = 0x0020;
constexpr uint16_t DT_EXPANDTABS = 0x0040;
constexpr uint16_t DT_NOCLIP = 0x0100;
constexpr uint16_t DT_CALCRECT = 0x0400; // measure only: rect's right and bottom are set
constexpr uint16_t DT_NOPREFIX = 0x0800;

// Formatted text in `rect` (count -1: up to the terminating zero). Unless DT_NOPREFIX, '&'
// underlines the next character and "&&" is a literal '&'. Without DT_SINGLELINE, '\n' breaks
// lines and DT_WORDBREAK wraps at spaces. Clipped to rect unless DT_NOCLIP. Returns the height
// of the text drawn.
int DrawText(HDC context, const char* text, int count, RECT* rect, uint16_t format);

} // namespace win16
