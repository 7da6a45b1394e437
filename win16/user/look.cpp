// The few drawing steps of the controls' look, through GDI.
#include "win16/user/look.h"
#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"

namespace win16 {

// Draws the fills, frames, lines and labels of controls through GDI on the caller's context.
// Brushes and pens live only for the length of a call. drawLine and drawLabel put back the pen,
// text colour and background mode they replaced, so the caller's settings survive.
RECT makeRect(int left, int top, int right, int bottom) {
    return {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}

void fillArea(HDC context, RECT area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(context, &area, brush);
    DeleteObject(brush);
}

void frameArea(HDC context, RECT area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(context, &area, brush);
    DeleteObject(brush);
}

void drawLine(HDC context, int x0, int y0, int x1, int y1, COLORREF colour) {
    HGDIOBJ pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ previous = SelectObject(context, pen);
    MoveToEx(context, x0, y0, nullptr);
    LineTo(context, x1, y1);
    // A pen must not be deleted while it is selected, so the old one goes back first.
    SelectObject(context, previous);
    DeleteObject(pen);
}

void drawLabel(HDC context, const std::string& text, RECT area, uint16_t format, COLORREF colour,
               bool prefix) {
    int oldMode = SetBkMode(context, TRANSPARENT);
    COLORREF oldColour = SetTextColor(context, colour);
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawText(context, text.c_str(), int(text.size()), &area,
             uint16_t(format | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX)));
    SetTextColor(context, oldColour);
    SetBkMode(context, oldMode);
}

int textWidth(HDC context, const std::string& text) {
    // The extent packs the width in the low word and the height in the high word.
    return int(GetTextExtent(context, text.c_str(), int(text.size())) & 0xFFFF);
}

} // namespace win16
