// The "Static" class: a line of text, left or centred, with its '&' mnemonic underlined.
#include "win16/gdi/text.h"
#include "win16/user/controls.h"
#include "win16/user/look.h"
#include "win16/user/painting.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

// Paints a text label and passes messages it has no case for to DefWindowProc. The look is worked
// out afresh from the window's style and text at each WM_PAINT, so a change of text or enabled
// state only has to invalidate the control. An unknown handle is answered with 0.
int32_t staticProcedure(HWND handle, uint16_t message, uint16_t wParam, int32_t lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(handle, &paint);
        RECT area;
        GetClientRect(handle, &area);
        fillArea(context, area, GetSysColor(COLOR_WINDOW));
        uint32_t align = window->style & STYLE_KIND_MASK;
        // Styles other than centre and right fall back to left alignment.
        uint16_t format = align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        COLORREF colour = (window->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT)
                                                        : GetSysColor(COLOR_WINDOWTEXT);
        drawLabel(context, window->text, area, format, colour, (window->style & SS_NOPREFIX) == 0);
        EndPaint(handle, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the paint fills the whole control
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default handling runs first, so that the repaint requested next finds the new state.
        int32_t result = DefWindowProc(handle, message, wParam, lParam);
        InvalidateRect(handle, nullptr, true);
        return message == WM_SETTEXT ? result : 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProc(handle, message, wParam, lParam);
    }
}

} // namespace win16
