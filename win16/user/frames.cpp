// Window frames: the one-pixel border, the modal dialog frame and the title bar.
#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/look.h"
#include "win16/user/queue.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

void drawFrame(Window& window) {
    window.frameDirty = false;
    const PixelRect& in = window.insets;
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) {
        return;
    }
    DeviceTarget target = targetFor(window, true);
    HDC context = openWindowDC(window.handle, target);
    if (context == HDC{}) {
        return;
    }
    // Logical (0, 0) is the client origin: the frame lies at negative coordinates.
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    int left = -in.left;
    int top = -in.top;
    COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
    frameArea(context, makeRect(left, top, left + width, top + height), black);
    int frame = in.left;
    if (frame > 1) {
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (int i = 1; i < frame - 1; ++i) {
            frameArea(context, makeRect(left + i, top + i, left + width - i, top + height - i),
                      face);
        }
        frameArea(context,
                  makeRect(left + frame - 1, top + frame - 1, left + width - frame + 1,
                           top + height - frame + 1),
                  black);
    }
    if (in.top > frame) { // the title bar: a band of the caption colour over a black line
        // Only the active window's is in the active colours: an owner behind its modal dialog
        // shows an inactive one.
        const bool active = window.handle == GetActiveWindow();
        window.drawnActive = active;
        RECT bar = makeRect(left + frame, top + frame, left + width - frame, -1);
        fillArea(context, bar, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        drawLine(context, bar.left, -1, bar.right, -1, black);
        drawLabel(context, window.text, bar, DT_CENTER | DT_VCENTER,
                  GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT), false);
    }
    closeWindowDC(context);
}

void refreshCaptions() {
    const HWND active = GetActiveWindow();
    for (Window* window : liveWindows()) {
        const PixelRect& in = window->insets;
        if (window->parent == HWND{} && (window->style & WS_VISIBLE) && in.top > in.left &&
            window->drawnActive != (window->handle == active)) {
            window->frameDirty = true;
        }
    }
}

} // namespace win16
