// DefWindowProc: what a window does with a message its own procedure leaves alone.
#include "win16/gdi/gdi.h"
#include "win16/user/far_text.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

namespace {

// Gives the default answers to window messages, working on the Window record found for the handle;
// an unknown handle or a message without a case yields 0. Erasing passes to eraseBackground, which
// reads the background value either as a colour index plus one or as a real brush.
void eraseBackground(Window& window, HDC context) {
    uint16_t value = handleValue(window.background);
    RECT area;
    GetClientRect(window.handle, &area);
    // A background of 6 means colour 5, COLOR_WINDOW. The brush made for it belongs to this call
    // and is deleted after the fill; a class's own brush is left alone.
    if (value >= 1 && value <= 32) { // a system colour index + 1
        HBRUSH brush = CreateSolidBrush(GetSysColor(int16_t(value - 1)));
        FillRect(context, &area, brush);
        DeleteObject(brush);
    } else {
        FillRect(context, &area, window.background);
    }
}

} // namespace

int32_t DefWindowProc(HWND handle, uint16_t message, uint16_t wParam, int32_t lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(handle, &paint);
        EndPaint(handle, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Without a background brush nothing is drawn, and 0 reports that the erasing was not
        // done.
        if (window->background == HBRUSH{}) {
            return 0;
        }
        eraseBackground(*window, HDC(wParam));
        return 1;
    case WM_SETTEXT:
        window->text = lParam ? readFarString(lParam) : "";
        // A top inset larger than the left one is the sign of a title bar.
        if (window->insets.top > window->insets.left) {
            window->frameDirty = true; // the title shows the text
        }
        return 1;
    case WM_GETTEXT:
        return writeFarString(lParam, wParam, window->text);
    case WM_GETTEXTLENGTH:
        return int32_t(window->text.size());
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    default:
        return 0;
    }
}

} // namespace win16
