// Inside the window manager: the few drawing steps of the controls' look, through GDI.
#pragma once

#include "win16/gdi/types.h"
#include "win16/kernel/handles.h"

#include <string>

namespace win16 {

void fillArea(HDC context, RECT area, COLORREF colour);
void frameArea(HDC context, RECT area, COLORREF colour); // 1 pixel inside `area`
void drawLine(HDC context, int x0, int y0, int x1, int y1, COLORREF colour); // end excluded
// Text with '&' mnemonics (unless `prefix` is false) in `area`, DT_ alignment `format`,
// transparent background.
void drawLabel(HDC context, const std::string& text, RECT area, uint16_t format, COLORREF colour,
               bool prefix = true);
int textWidth(HDC context, const std::string& text);
constexpr int TEXT_HEIGHT = 11; // the dialog font's line [pixels]

RECT makeRect(int left, int top, int right, int bottom);

} // namespace win16
