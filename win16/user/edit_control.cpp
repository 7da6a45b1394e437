// The "Edit" class, single line: caret, selection, typing, deletion, the clipboard, the
// modified flag and EN_CHANGE.
#include "win16/gdi/gdi.h"
#include "win16/gdi/text.h"
#include "win16/user/caret.h"
#include "win16/user/clipboard.h"
#include "win16/user/controls.h"
#include "win16/user/far_text.h"
#include "win16/user/input.h"
#include "win16/user/look.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <algorithm>

namespace win16 {

namespace {

// Handles a single-line edit box's messages, with the text kept in the Window and everything else
// in an EditState attached to it. Keys, characters, clipboard messages and the mouse all end in
// moveCaret or replaceSelection, which update the state and then call refresh to scroll,
// invalidate and reposition the caret. Painting works only from that state, so a handler never
// draws directly. Changes to the text and to the focus are reported to the parent through
// WM_COMMAND once the state is up to date.
constexpr int MARGIN = 2; // pixels between the client's left edge and the text

// Positions are character boundaries from 0 to the text's length, so code that replaces
// window.text must also bring anchor and caret back into range, as WM_SETTEXT does by zeroing
// them.
struct EditState {
    size_t anchor = 0; // the selection runs from the anchor to the caret
    size_t caret = 0;
    bool modified = false;
    bool focused = false;
    bool selecting = false; // the mouse went down and is captured
    int scroll = 0;         // pixels of text hidden left of the client area
    // Applies to what replaceSelection inserts; WM_SETTEXT does not consult it, so the text can be
    // longer than this.
    size_t limit = 30000;
};

// The state is created on first use, so whichever message arrives first finds the defaults. The
// cast returns a reference into the window's own storage, so changes made through it persist
// between messages.
EditState& stateOf(Window& window) {
    if (!window.control.has_value()) {
        window.control = EditState{};
    }
    return std::any_cast<EditState&>(window.control);
}

// The caret may stand before the anchor after selecting leftwards: anchor 5 and caret 2 give the
// range 2 to 5.
size_t selectionStart(const EditState& s) {
    return std::min(s.anchor, s.caret);
}
size_t selectionEnd(const EditState& s) {
    return std::max(s.anchor, s.caret);
}

// The control id travels in wParam, the handle in the low word of lParam and the code in the high
// word. The parent's handler runs before this returns and may read the text, so callers finish
// their updates first.
void notify(HWND handle, uint16_t code) {
    SendMessage(GetParent(handle), WM_COMMAND, uint16_t(GetDlgCtrlID(handle)),
                MAKELONG(handleValue(handle), code));
}

int widthOf(HWND handle, const std::string& text) {
    HDC context = GetDC(handle);
    int width = textWidth(context, text);
    ReleaseDC(handle, context);
    return width;
}

// The character boundary nearest a client x.
size_t indexAt(Window& window, const EditState& s, int x) {
    size_t best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i <= window.text.size(); ++i) {
        // Each boundary is placed by measuring the whole prefix before it, the same sum paint and
        // placeCaret use, so a click lands where the characters are drawn.
        int at = MARGIN - s.scroll + widthOf(window.handle, window.text.substr(0, i));
        int distance = std::abs(at - x);
        // The strict comparison gives a tie to the left boundary.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Keeps the caret inside the client area by scrolling the text.
void scrollToCaret(Window& window, EditState& s) {
    int caretX = widthOf(window.handle, window.text.substr(0, s.caret));
    int visible = std::max(1, window.clientWidth() - 2 * MARGIN);
    // With 100 visible pixels, no scroll and the caret at 130, the scroll becomes 30, which puts
    // the caret at the right edge.
    if (caretX - s.scroll > visible) {
        s.scroll = caretX - visible;
    } else if (caretX < s.scroll) {
        s.scroll = caretX;
    }
    int full = widthOf(window.handle, window.text);
    // After a deletion the old scroll may exceed what the shorter text needs. If it was 30 and the
    // text is now 110 pixels wide with 100 visible, it drops to 10; text that fits goes back to 0.
    s.scroll = std::max(0, std::min(s.scroll, std::max(0, full - visible)));
}

// The text line's top in the client area [pixels]: centred on the font's line.
int lineTop(const Window& window) {
    return (window.clientHeight() - TEXT_HEIGHT) / 2;
}

int fontHeight(HWND handle) {
    HDC context = GetDC(handle);
    TEXTMETRIC metrics;
    GetTextMetrics(context, &metrics);
    ReleaseDC(handle, context);
    return metrics.tmHeight;
}

// The caret is a 1-pixel bar, the font's full height, inverting what is under it. It stands in
// the column left of the insertion point: the glyphs start their ink at the pen, and that
// column is the blank right edge of the character before. Moving it shows it at once.
void placeCaret(Window& window, const EditState& s) {
    if (!s.focused) {
        return;
    }
    int x = MARGIN - s.scroll + widthOf(window.handle, window.text.substr(0, s.caret)) - 1;
    SetCaretPos(int16_t(x), int16_t(lineTop(window)));
}

// Scrolling comes first because placeCaret computes its x from s.scroll.
void refresh(Window& window, EditState& s) {
    scrollToCaret(window, s);
    InvalidateRect(window.handle, nullptr, true);
    placeCaret(window, s);
}

// Replaces the selection with `text` (typing, deleting, pasting), then tells the parent.
void replaceSelection(Window& window, EditState& s, const std::string& text) {
    size_t start = selectionStart(s);
    size_t end = selectionEnd(s);
    // The selected characters are about to go, so they count as free room: limit 10, length 8 and
    // 3 selected leave room for 5. The inner min keeps the unsigned subtraction from wrapping when
    // the text is already over the limit.
    size_t room = s.limit - std::min(s.limit, window.text.size() - (end - start));
    std::string inserted = text.substr(0, room);
    if (inserted.size() < text.size()) {
        MessageBeep(0);
    }
    // Backspace at the start or Delete at the end arrives here with nothing to do, and must
    // neither set the modified flag nor send EN_CHANGE.
    if (start == end && inserted.empty()) {
        return;
    }
    window.text.replace(start, end - start, inserted);
    // Replacing 1 to 3 of "abcdef" with "XY" gives "aXYdef" with the caret at 3 and no selection.
    s.anchor = s.caret = start + inserted.size();
    s.modified = true;
    refresh(window, s);
    notify(window.handle, EN_CHANGE);
}

// Clamps the target to the text's length, so callers may pass a position one past the end. Without
// extend the anchor follows the caret, which drops the selection.
void moveCaret(Window& window, EditState& s, size_t to, bool extend) {
    s.caret = std::min(to, window.text.size());
    if (!extend) {
        s.anchor = s.caret;
    }
    refresh(window, s);
}

void copySelection(Window& window, const EditState& s) {
    // An empty selection leaves the clipboard as it was.
    if (selectionStart(s) != selectionEnd(s)) {
        setClipboardText(
            window.text.substr(selectionStart(s), selectionEnd(s) - selectionStart(s)));
    }
}

void onKey(Window& window, EditState& s, uint16_t key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t start = selectionStart(s);
    size_t end = selectionEnd(s);
    switch (key) {
    case VK_HOME:
        moveCaret(window, s, 0, shift);
        break;
    case VK_END:
        moveCaret(window, s, window.text.size(), shift);
        break;
    case VK_LEFT:
        // Without Shift, an arrow key collapses a selection to its near edge instead of stepping
        // one character from the caret.
        if (!shift && start != end) {
            moveCaret(window, s, start, false);
        } else {
            moveCaret(window, s, s.caret == 0 ? 0 : s.caret - 1, shift);
        }
        break;
    case VK_RIGHT:
        if (!shift && start != end) {
            moveCaret(window, s, end, false);
        } else {
            moveCaret(window, s, s.caret + 1, shift);
        }
        break;
    case VK_DELETE:
        if (start == end && end < window.text.size()) {
            // Selects the character after the caret so that replaceSelection can remove it;
            // Backspace does the same with the one before.
            s.anchor = start;
            s.caret = end + 1;
        }
        replaceSelection(window, s, "");
        break;
    default:
        break;
    }
}

void onChar(Window& window, EditState& s, uint8_t c) {
    switch (c) {
    case 1: // Ctrl+A
        // The anchor is set by hand because moveCaret with extend leaves it alone.
        s.anchor = 0;
        moveCaret(window, s, window.text.size(), true);
        return;
    case 3: // Ctrl+C
        copySelection(window, s);
        return;
    case 24: // Ctrl+X
        copySelection(window, s);
        replaceSelection(window, s, "");
        return;
    case 22: // Ctrl+V: a single line takes the clipboard up to its first line break
        replaceSelection(window, s,
                         clipboardText().substr(0, clipboardText().find_first_of("\r\n")));
        return;
    case '\b':
        if (selectionStart(s) == selectionEnd(s) && s.caret > 0) {
            s.anchor = s.caret - 1;
        }
        replaceSelection(window, s, "");
        return;
    default:
        if (c >= 0x20) {
            replaceSelection(window, s, std::string(1, char(c)));
        }
        return;
    }
}

void paint(Window& window, EditState& s) {
    PAINTSTRUCT ps;
    HDC context = BeginPaint(window.handle, &ps);
    RECT area;
    GetClientRect(window.handle, &area);
    fillArea(context, area, GetSysColor(COLOR_WINDOW));
    int top = lineTop(window);
    int x = MARGIN - s.scroll;
    bool enabled = (window.style & WS_DISABLED) == 0;
    COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    TEXTMETRIC metrics; // the text and its selection (and the caret) span the font's whole line
    GetTextMetrics(context, &metrics);
    RECT line = makeRect(x, top, area.right + 1000, top + metrics.tmHeight);
    drawLabel(context, window.text, line, DT_LEFT, ink, false);
    size_t start = selectionStart(s);
    size_t end = selectionEnd(s);
    if (s.focused && start != end) { // the selection in inverted colours
        int left = x + textWidth(context, window.text.substr(0, start));
        int right = x + textWidth(context, window.text.substr(0, end));
        RECT selected = makeRect(left, top, right, top + metrics.tmHeight);
        // Inverting has to follow the drawing of the text, since it flips the pixels already
        // there.
        InvertRect(context, &selected);
    }
    EndPaint(window.handle, &ps);
}

} // namespace

int32_t editProcedure(HWND handle, uint16_t message, uint16_t wParam, int32_t lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    EditState& s = stateOf(*window);
    switch (message) {
    case WM_PAINT:
        paint(*window, s);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because paint fills the whole client area itself.
        return 1;
    case WM_GETDLGCODE:
        // These answers steer the dialog code: IsDialogMessage leaves characters and arrows to
        // this control, and dialogSetFocus selects its text through EM_SETSEL. Tab, Enter and
        // Escape are not claimed, so the dialog still takes them.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: // text set by the program: not a change by the user
        window->text = lParam ? readFarString(lParam) : "";
        s.anchor = s.caret = 0;
        s.scroll = 0;
        s.modified = false;
        refresh(*window, s);
        notify(handle, EN_CHANGE);
        return 1;
    case WM_GETTEXT:
        return writeFarString(lParam, wParam, window->text);
    case EM_GETSEL:
        return MAKELONG(uint16_t(selectionStart(s)), uint16_t(selectionEnd(s)));
    case EM_SETSEL: {
        size_t length = window->text.size();
        s.anchor = std::min<size_t>(LOWORD(lParam), length);
        // Ends beyond the text are clamped: the dialog's range of 0 to 0x7FFF on a 5-character
        // text selects 0 to 5. An end of 0xFFFF means the end of the text.
        s.caret = HIWORD(lParam) == 0xFFFF ? length : std::min<size_t>(HIWORD(lParam), length);
        refresh(*window, s);
        return 1;
    }
    case EM_GETMODIFY:
        return s.modified ? 1 : 0;
    case EM_SETMODIFY:
        s.modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT:
        s.limit = wParam == 0 ? 30000 : wParam;
        return 0;
    case WM_CHAR:
        onChar(*window, s, uint8_t(wParam));
        return 0;
    case WM_KEYDOWN:
        onKey(*window, s, wParam);
        return 0;
    case WM_CUT:
        onChar(*window, s, 24);
        return 0;
    case WM_COPY:
        onChar(*window, s, 3);
        return 0;
    case WM_PASTE:
        onChar(*window, s, 22);
        return 0;
    case WM_SETFOCUS:
        // Must be set before placeCaret, which does nothing while the control is unfocused.
        s.focused = true;
        InvalidateRect(handle, nullptr, true);
        CreateCaret(handle, HBITMAP{}, 1, int16_t(fontHeight(handle)));
        placeCaret(*window, s);
        ShowCaret(handle);
        notify(handle, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s.focused = false;
        DestroyCaret();
        InvalidateRect(handle, nullptr, true);
        notify(handle, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != handle) {
            SetFocus(handle);
        }
        moveCaret(*window, s, indexAt(*window, s, int16_t(LOWORD(lParam))),
                  (wParam & MK_SHIFT) != 0);
        SetCapture(handle);
        s.selecting = true;
        return 0;
    case WM_MOUSEMOVE:
        if (s.selecting) {
            // While the mouse is captured x can lie left of the client area, so the word is read
            // as signed: 0xFFFB is -5, not 65531.
            moveCaret(*window, s, indexAt(*window, s, int16_t(LOWORD(lParam))), true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s.selecting) {
            s.selecting = false;
            ReleaseCapture();
        }
        return 0;
    case WM_ENABLE:
        InvalidateRect(handle, nullptr, true);
        return 0;
    default:
        return DefWindowProc(handle, message, wParam, lParam);
    }
}

} // namespace win16
