// The windowed message box: a modal dialog made on the spot with the text, an icon and buttons.
// It replaces the headless form whenever an input source can answer it (see clock.cpp).
#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/controls.h"
#include "win16/user/dialogs.h"
#include "win16/user/look.h"
#include "win16/user/message_box.h"
#include "win16/user/painting.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"

#include <algorithm>

namespace win16 {

namespace {

// Builds a modal dialog around a text: the text is split into lines, the widest is measured, and a
// template with icon, one static per line and buttons is laid out in dialog units.
// messageBoxProcedure then centres the box and ends it with the chosen button's id. The style
// reaches it through pendingStyle in the window system, which has to be set before the dialog
// starts.
constexpr const char* STYLE_PROPERTY = "MessageBoxStyle";

std::vector<std::string> linesOf(const std::string& text) {
    // Starting with one empty line keeps back() valid and makes an empty text one line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A "\r\n" pair is one break: "a\r\nb" gives two lines, while "a\n\nb" gives three,
            // the middle one empty.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back().push_back(text[i]);
        }
    }
    return lines;
}

int pixelsToUnitsX(int pixels) {
    // Six pixels make four units, and adding 5 rounds up so that text is not cut: 7 pixels give 33
    // / 6 = 5 units.
    return (pixels * 4 + 5) / 6;
}

int16_t messageBoxProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t) {
    switch (message) {
    case WM_INITDIALOG: {
        // Copied to the dialog at once, because a further message box would overwrite the shared
        // pendingStyle.
        SetProp(dialog, STYLE_PROPERTY, windowSystem().messageBoxes.pendingStyle);
        RECT r;
        GetWindowRect(dialog, &r);
        int width = r.right - r.left;
        int height = r.bottom - r.top;
        // The clamp to 0 keeps the top left corner on the screen when the box is larger than it.
        // The zero size is ignored because of SWP_NOSIZE.
        SetWindowPos(dialog, HWND{},
                     int16_t(std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2)),
                     int16_t(std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2)), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        return 1;
    }
    case WM_COMMAND: {
        bool hasCancel = (GetProp(dialog, STYLE_PROPERTY) & MB_TYPEMASK) == MB_OKCANCEL;
        if (wParam == IDOK || (wParam == IDCANCEL && hasCancel)) {
            // The property goes while the dialog window still exists.
            RemoveProp(dialog, STYLE_PROPERTY);
            EndDialog(dialog, int16_t(wParam));
        }
        return 1; // without a Cancel button Escape does nothing
    }
    default:
        return 0;
    }
}

} // namespace

// A red stop sign with a white cross, 32 x 32 pixels, on the box's background: the window
// colour of the dialog class (classes.cpp).
int32_t stopIconProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message != WM_PAINT) {
        return DefWindowProc(window, message, wParam, lParam);
    }
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    fillArea(context, area, GetSysColor(COLOR_WINDOW));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Coordinates are doubled because the centre lies between pixels 15 and 16; dx and dy
            // run over odd numbers from -31 to 31, and the radii below are doubled too.
            int dx = 2 * x - 31;
            int dy = 2 * y - 31;
            int d2 = dx * dx + dy * dy;
            // The cross is two diagonal bands cut off at 9 pixels from the centre. Pixel (16, 16)
            // has dx = dy = 1 and is white; pixel (0, 16) has d2 = 961 + 1 = 962, beyond 784 but
            // within 1024, and belongs to the black rim.
            bool cross = (std::abs(dx - dy) <= 4 || std::abs(dx + dy) <= 4) && d2 <= 18 * 18;
            if (d2 <= 28 * 28) {
                SetPixel(context, x, y, cross ? RGB(255, 255, 255) : RGB(255, 0, 0));
            } else if (d2 <= 32 * 32) {
                SetPixel(context, x, y, RGB(0, 0, 0));
            }
        }
    }
    EndPaint(window, &paint);
    return 0;
}

int16_t showMessageBoxWindow(HWND owner, const char* text, const char* caption, uint16_t style) {
    std::vector<std::string> lines = linesOf(text);
    // The dialog does not exist yet, so the text is measured on the screen's context.
    HDC screen = GetDC(HWND{});
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, textWidth(screen, line));
    }
    ReleaseDC(HWND{}, screen);

    bool icon = (style & MB_ICONMASK) == MB_ICONSTOP;
    bool cancel = (style & MB_TYPEMASK) == MB_OKCANCEL;
    DialogTemplate box;
    box.name = "message box";
    box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    box.caption = caption;
    int16_t textLeft = icon ? 36 : 8;
    int16_t textWidthUnits = int16_t(pixelsToUnitsX(widest) + 2);
    int16_t textHeight = int16_t(8 * lines.size());
    if (icon) {
        box.controls.push_back({"", -1, STOP_ICON_CLASS, WS_VISIBLE, 8, 8, 22, 20});
    }
    // Text shorter than the icon is centred beside it: one line starts at 8 + (20 - 8) / 2 = 14,
    // three lines start at 8.
    int16_t lineY = icon && textHeight < 20 ? int16_t(8 + (20 - textHeight) / 2) : 8;
    for (const std::string& line : lines) {
        box.controls.push_back({line, -1, "Static", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, textLeft,
                                lineY, textWidthUnits, 8});
        lineY = int16_t(lineY + 8);
    }
    // Two buttons of 40 units with a gap of 8.
    int16_t buttonsWidth = cancel ? 88 : 40;
    box.cx = int16_t(std::max(textLeft + textWidthUnits + 8, buttonsWidth + 16));
    // lineY now lies just below the last line. With an icon and one line it is 22, so the icon's
    // bottom at 28 decides and the buttons start at 36.
    int16_t buttonY = int16_t(std::max<int>(lineY, icon ? 28 : 0) + 8);
    int16_t buttonX = int16_t((box.cx - buttonsWidth) / 2);
    box.controls.push_back({"OK", IDOK, "Button", BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
                            buttonX, buttonY, 40, 14});
    if (cancel) {
        box.controls.push_back({"Cancel", IDCANCEL, "Button",
                                BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, int16_t(buttonX + 48),
                                buttonY, 40, 14});
    }
    box.cy = int16_t(buttonY + 14 + 6);
    windowSystem().messageBoxes.pendingStyle = style;
    int16_t answer = dialogBoxFromTemplate(box, owner, messageBoxProcedure);
    return answer < 0 ? 0 : answer; // 0: the box could not run (see inputFailure())
}

} // namespace win16
