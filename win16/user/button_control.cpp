// The "Button" class: push, default push and radio buttons (radio marks set by the owner).
#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/controls.h"
#include "win16/user/look.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

namespace {

// Runs a button window from its messages. buttonProcedure finds the window, fetches the
// ButtonState kept in it, and changes that state on mouse, key, focus and BM_ messages. Changes do
// not draw at once: they invalidate the window, and a later WM_PAINT redraws it whole through
// paintRadio or paintPush from the state, style, text and focus of that moment. A click is
// reported to the parent as WM_COMMAND when the mouse button or the space bar comes up, after the
// pressed look has been cleared.
struct ButtonState {
    // Changed by BM_SETCHECK alone: a click only notifies the parent.
    bool checked = false;
    bool pushed = false;   // drawn pressed
    bool tracking = false; // the mouse went down on it and is captured
    // Tells the first space key-down from its repeats, and lets a key-up click only if its
    // key-down came here.
    bool spaceDown = false;
};

// The state is made on first use, so no creation message is needed. The reference points into
// window.control, which must hold nothing but a ButtonState: any_cast throws on another type.
ButtonState& stateOf(Window& window) {
    if (!window.control.has_value()) {
        window.control = ButtonState{};
    }
    return std::any_cast<ButtonState&>(window.control);
}

uint32_t kindOf(const Window& window) {
    return window.style & STYLE_KIND_MASK;
}
// Compares the whole kind, not one bit. Kinds other than BS_RADIOBUTTON are painted as push
// buttons.
bool isRadio(const Window& window) {
    return kindOf(window) == BS_RADIOBUTTON;
}

// A dotted rectangle round the text of the focused button.
void drawFocusDots(HDC context, RECT r) {
    // Every second pixel is set, and right and bottom lie outside the rectangle, hence the - 1
    // below: left 10 and right 15 give dots at x = 10, 12 and 14.
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(context, x, r.top, RGB(0, 0, 0));
        SetPixel(context, x, r.bottom - 1, RGB(0, 0, 0));
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(context, r.left, y, RGB(0, 0, 0));
        SetPixel(context, r.right - 1, y, RGB(0, 0, 0));
    }
}

// The focus rectangle: one pixel outside the label's whole line cell (descenders and mnemonic
// underline included), placed as DrawText places the line in `label` with the centring of
// `format`, and as wide as the text shown, without its '&' marks, with a column to spare each
// side.
void drawLabelFocus(HDC context, const std::string& text, RECT label, uint16_t format) {
    RECT cell = label;
    // DT_CALCRECT only measures: it sets the cell to the text's size and draws nothing.
    DrawText(context, text.c_str(), int(text.size()), &cell, DT_SINGLELINE | DT_CALCRECT);
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    const int left = (format & DT_CENTER) != 0 ? label.left + (label.right - label.left - width) / 2
                                               : label.left;
    const int top = label.top + (label.bottom - label.top - height) / 2;
    // With a label from 0 to 60 and centred text 20 wide, left is 20 and the rectangle runs from
    // 18 to 42: dots in columns 18 and 41, with 19 and 40 left free.
    drawFocusDots(context, makeRect(left - 2, top - 1, left + width + 2, top + height + 1));
}

void paintPush(Window& window, HDC context, RECT area, const ButtonState& state) {
    COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
    bool isDefault = kindOf(window) == BS_DEFPUSHBUTTON;
    fillArea(context, area, GetSysColor(COLOR_BTNFACE));
    // Black outline with the corner pixels left out, twice as thick for the default button.
    int thick = isDefault ? 2 : 1;
    for (int i = 0; i < thick; ++i) {
        drawLine(context, area.left + 1, area.top + i, area.right - 1, area.top + i, black);
        drawLine(context, area.left + 1, area.bottom - 1 - i, area.right - 1, area.bottom - 1 - i,
                 black);
        drawLine(context, area.left + i, area.top + 1, area.left + i, area.bottom - 1, black);
        drawLine(context, area.right - 1 - i, area.top + 1, area.right - 1 - i, area.bottom - 1,
                 black);
    }
    // The area inside the outline: a 60 x 20 default button gets a face from (2, 2) to (58, 18).
    RECT face =
        makeRect(area.left + thick, area.top + thick, area.right - thick, area.bottom - thick);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    int shift = 0;
    if (state.pushed) {
        drawLine(context, face.left, face.top, face.right, face.top, shadow);
        drawLine(context, face.left, face.top, face.left, face.bottom, shadow);
        shift = 1;
    } else {
        // Two rings of bevel. The ends step by one pixel with i, so light and shadow meet on a
        // diagonal at the top right and bottom left corners.
        for (int i = 0; i < 2; ++i) {
            drawLine(context, face.left, face.top + i, face.right - 1 - i, face.top + i, light);
            drawLine(context, face.left + i, face.top, face.left + i, face.bottom - 1 - i, light);
            drawLine(context, face.left + i, face.bottom - 1 - i, face.right, face.bottom - 1 - i,
                     shadow);
            drawLine(context, face.right - 1 - i, face.top + i, face.right - 1 - i, face.bottom,
                     shadow);
        }
    }
    // Moved, not resized, so a pressed button's text and focus dots shift together by one pixel
    // right and down.
    RECT label =
        makeRect(face.left + shift, face.top + shift, face.right + shift, face.bottom + shift);
    COLORREF text =
        (window.style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT);
    drawLabel(context, window.text, label, DT_CENTER | DT_VCENTER, text);
    if (GetFocus() == window.handle && !window.text.empty()) {
        drawLabelFocus(context, window.text, label, DT_CENTER);
    }
}

// A radio button is not raised: it sits on its dialog's background, the window colour.
void paintRadio(Window& window, HDC context, RECT area, const ButtonState& state) {
    fillArea(context, area, GetSysColor(COLOR_WINDOW));
    constexpr int SIZE = 12; // the circle's box [pixels]
    // Centres the circle vertically: an area from 0 to 20 puts it on rows 4 to 15.
    int top = (area.top + area.bottom - SIZE) / 2;
    COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
    COLORREF white = GetSysColor(COLOR_WINDOW);
    // Twice the distance from the box's centre (5.5, 5.5), squared, sorts each pixel into
    // outline, inside or outside: integer arithmetic, so the circle is the same everywhere.
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            int dx = 2 * x - (SIZE - 1);
            int dy = 2 * y - (SIZE - 1);
            int d2 = dx * dx + dy * dy;
            COLORREF colour;
            // The limits are doubled radii, so 12, 9 and 5 stand for 6, 4.5 and 2.5 pixels. In row
            // 5 (dy = -1), x = 1 gives 82, outline; x = 3 gives 26, inside; x = 4 gives 10, the
            // check mark. Corner pixels (242) keep the background.
            if (d2 > 12 * 12) {
                continue;
            } else if (d2 > 9 * 9) {
                colour = black;
            } else if (state.checked && d2 <= 5 * 5) {
                colour = black;
            } else {
                colour = state.pushed ? GetSysColor(COLOR_BTNFACE) : white;
            }
            SetPixel(context, area.left + x, top + y, colour);
        }
    }
    RECT label = makeRect(area.left + SIZE + 4, area.top, area.right, area.bottom);
    COLORREF text =
        (window.style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    drawLabel(context, window.text, label, DT_LEFT | DT_VCENTER, text);
    if (GetFocus() == window.handle && !window.text.empty()) {
        drawLabelFocus(context, window.text, label, DT_LEFT);
    }
}

// SendMessage returns only after the parent has handled the click. The parent gets the control id
// in wParam, and the handle (low word) with BN_CLICKED (high word) in lParam.
void notifyClicked(HWND handle) {
    SendMessage(GetParent(handle), WM_COMMAND, uint16_t(GetDlgCtrlID(handle)),
                MAKELONG(handleValue(handle), BN_CLICKED));
}

void setPushed(HWND handle, ButtonState& state, bool pushed) {
    // Repaints only on a real change, so mouse moves within the button cause no redrawing.
    if (state.pushed != pushed) {
        state.pushed = pushed;
        InvalidateRect(handle, nullptr, false);
    }
}

} // namespace

int32_t buttonProcedure(HWND handle, uint16_t message, uint16_t wParam, int32_t lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    ButtonState& state = stateOf(*window);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(handle, &paint);
        RECT area;
        GetClientRect(handle, &area);
        if (isRadio(*window)) {
            paintRadio(*window, context, area, state);
        } else {
            paintPush(*window, context, area, state);
        }
        EndPaint(handle, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the erasing as done: both paint functions begin by filling the whole client area.
        return 1;
    case WM_GETDLGCODE:
        if (isRadio(*window)) {
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        }
        return DLGC_BUTTON |
               (kindOf(*window) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETCHECK:
        return state.checked ? 1 : 0;
    case BM_SETCHECK:
        if (state.checked != (wParam != 0)) {
            state.checked = wParam != 0;
            InvalidateRect(handle, nullptr, false);
        }
        return 0;
    case BM_GETSTATE:
        return (state.checked ? BST_CHECKED : 0) | (state.pushed ? BST_PUSHED : 0) |
               (GetFocus() == handle ? BST_FOCUS : 0);
    case BM_SETSTATE:
        setPushed(handle, state, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        // Replaces only the low four bits, so WS_DISABLED and the other styles survive: 0x50010000
        // with wParam 1 becomes 0x50010001.
        window->style = (window->style & ~STYLE_KIND_MASK) | (wParam & STYLE_KIND_MASK);
        if (lParam != 0) {
            InvalidateRect(handle, nullptr, false);
        }
        return 0;
    case WM_LBUTTONDOWN:
        // Focus moves before the capture is taken, because a button that loses focus while
        // tracking calls ReleaseCapture.
        if (GetFocus() != handle) {
            SetFocus(handle);
        }
        SetCapture(handle);
        state.tracking = true;
        setPushed(handle, state, true);
        return 0;
    case WM_MOUSEMOVE:
        if (state.tracking) {
            // Signed, since captured moves also arrive from outside the window: 0xFFFF must read
            // as -1 and fail the test below. Dragging off lifts the button, and dragging back
            // presses it again.
            int16_t x = int16_t(LOWORD(lParam));
            int16_t y = int16_t(HIWORD(lParam));
            setPushed(handle, state,
                      x >= 0 && y >= 0 && x < window->clientWidth() && y < window->clientHeight());
        }
        return 0;
    case WM_LBUTTONUP:
        if (state.tracking) {
            state.tracking = false;
            ReleaseCapture();
            // Read before setPushed clears it. It holds the result of the last move, so letting go
            // outside cancels the click.
            bool inside = state.pushed;
            setPushed(handle, state, false);
            if (inside) {
                // Comes last, with the state already settled, because the parent's handler may
                // send this button messages or destroy it.
                notifyClicked(handle);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !state.spaceDown) {
            state.spaceDown = true;
            setPushed(handle, state, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && state.spaceDown) {
            state.spaceDown = false;
            setPushed(handle, state, false);
            notifyClicked(handle);
        }
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(handle, nullptr, false);
        return 0;
    case WM_KILLFOCUS:
        // Losing focus abandons a press by key or mouse: with both flags cleared, the later key-up
        // or button-up sends no click.
        state.spaceDown = false;
        if (state.tracking) {
            state.tracking = false;
            ReleaseCapture();
        }
        // Set directly, as the repaint below is needed in any case to remove the focus dots.
        state.pushed = false;
        InvalidateRect(handle, nullptr, false);
        return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
        int32_t result = DefWindowProc(handle, message, wParam, lParam);
        InvalidateRect(handle, nullptr, true);
        return message == WM_SETTEXT ? result : 0;
    }
    default:
        return DefWindowProc(handle, message, wParam, lParam);
    }
}

} // namespace win16
