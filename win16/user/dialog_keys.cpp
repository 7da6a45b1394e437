// The dialog manager's keyboard interface: Tab order, arrow keys in groups, Enter, Escape and
// mnemonics.
#include "win16/user/controls.h"
#include "win16/user/dialog_state.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <cctype>

namespace win16 {

namespace {

bool takesFocus(const Window& control) {
    return (control.style & WS_VISIBLE) && !(control.style & WS_DISABLED);
}

uint16_t dialogCode(HWND control) {
    return control == HWND{} ? 0 : uint16_t(SendMessage(control, WM_GETDLGCODE, 0, 0));
}

bool isPushButton(HWND control) {
    return (dialogCode(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The control of the dialog that holds `window` (itself or a parent), or null.
HWND controlOf(HWND dialog, HWND window) {
    for (const Window* w = findWindow(window); w != nullptr; w = findWindow(w->parent)) {
        if (w->parent == dialog) {
            return w->handle;
        }
    }
    return HWND{};
}

void moveTab(HWND dialog, bool backwards) {
    const std::vector<HWND>& children = findWindow(dialog)->children;
    if (children.empty()) {
        return;
    }
    size_t count = children.size();
    size_t at = count - 1;
    HWND current = controlOf(dialog, GetFocus());
    for (size_t i = 0; i < count; ++i) {
        if (children[i] == current) {
            at = i;
        }
    }
    if (current == HWND{} && backwards) {
        at = 0;
    }
    for (size_t step = 1; step <= count; ++step) {
        size_t i = backwards ? (at + count - step) % count : (at + step) % count;
        const Window* c = findWindow(children[i]);
        if ((c->style & WS_TABSTOP) && takesFocus(*c)) {
            dialogSetFocus(dialog, children[i]);
            return;
        }
    }
}

void click(HWND dialog, HWND control) {
    SendMessage(dialog, WM_COMMAND, uint16_t(GetDlgCtrlID(control)),
                MAKELONG(handleValue(control), BN_CLICKED));
}

// The control the arrow keys move to from `current`: the next (or previous) one of its group
// that can take the focus, wrapping within the group. A group starts at a control with
// WS_GROUP and runs up to the next one; the first control starts a group whatever its style.
// Labels never take the focus. Null when the group holds no other such control.
HWND nextInGroup(HWND dialog, HWND current, bool backwards) {
    const std::vector<HWND>& children = findWindow(dialog)->children;
    size_t count = children.size();
    size_t at = count;
    for (size_t i = 0; i < count; ++i) {
        if (children[i] == current) {
            at = i;
        }
    }
    if (at == count) {
        return HWND{};
    }
    auto startsGroup = [&](size_t i) {
        return i == 0 || (findWindow(children[i])->style & WS_GROUP) != 0;
    };
    size_t first = at;
    while (!startsGroup(first)) {
        --first;
    }
    size_t end = at + 1;
    while (end < count && !startsGroup(end)) {
        ++end;
    }
    size_t size = end - first;
    for (size_t step = 1; step < size; ++step) {
        size_t offset = at - first;
        size_t i = first + (backwards ? (offset + size - step) % size : (offset + step) % size);
        const Window* c = findWindow(children[i]);
        if (takesFocus(*c) && !(dialogCode(children[i]) & DLGC_STATIC)) {
            return children[i];
        }
    }
    return HWND{};
}

// Up/Left and Down/Right: the focus to the previous/next control of the group. A radio button
// reached this way while unmarked tells its dialog as a click would: the dialog (or the
// button, were it automatic) sets the marks, so an owner-marked group follows the focus.
void moveInGroup(HWND dialog, bool backwards) {
    HWND next = nextInGroup(dialog, controlOf(dialog, GetFocus()), backwards);
    if (next == HWND{}) {
        return;
    }
    dialogSetFocus(dialog, next);
    if ((dialogCode(next) & DLGC_RADIOBUTTON) && SendMessage(next, BM_GETCHECK, 0, 0) == 0) {
        click(dialog, next);
    }
}

void pressCommand(HWND dialog, uint16_t id) {
    HWND button = GetDlgItem(dialog, int16_t(id));
    if (button != HWND{} && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, id, MAKELONG(handleValue(button), BN_CLICKED));
}

char mnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
            }
            ++i;
        }
    }
    return 0;
}

// Acts on the control whose text has the mnemonic `letter`, searching after the focus.
bool useMnemonic(HWND dialog, char letter) {
    const std::vector<HWND> children = findWindow(dialog)->children;
    size_t count = children.size();
    HWND current = controlOf(dialog, GetFocus());
    size_t at = count - 1;
    for (size_t i = 0; i < count; ++i) {
        if (children[i] == current) {
            at = i;
        }
    }
    letter = char(std::tolower(static_cast<unsigned char>(letter)));
    for (size_t step = 1; step <= count; ++step) {
        size_t i = (at + step) % count;
        const Window* c = findWindow(children[i]);
        if (!takesFocus(*c) || (c->style & SS_NOPREFIX && equalsCaseless(c->className, "Static")) ||
            mnemonicOf(c->text) != letter) {
            continue;
        }
        uint16_t code = dialogCode(children[i]);
        if (code & DLGC_STATIC) {
            // A label hands the focus to the next control that can take it.
            for (size_t next = 1; next < count; ++next) {
                const Window* n = findWindow(children[(i + next) % count]);
                if (takesFocus(*n) && !(dialogCode(n->handle) & DLGC_STATIC)) {
                    dialogSetFocus(dialog, n->handle);
                    break;
                }
            }
        } else if (code & DLGC_BUTTON) {
            if (code & DLGC_RADIOBUTTON) {
                dialogSetFocus(dialog, children[i]);
            }
            click(dialog, children[i]);
        } else {
            dialogSetFocus(dialog, children[i]);
        }
        return true;
    }
    return false;
}

} // namespace

void dialogSetFocus(HWND dialog, HWND control) {
    if (dialogCode(control) & DLGC_HASSETSEL) {
        SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
    }
    SetFocus(control);
    refreshDefaultButton(dialog);
}

void refreshDefaultButton(HWND dialog) {
    DialogState* state = findDialogState(dialog);
    const Window* window = findWindow(dialog);
    if (state == nullptr || window == nullptr) {
        return;
    }
    HWND focus = controlOf(dialog, GetFocus());
    bool focusOnPush = isPushButton(focus);
    for (HWND child : window->children) {
        if (!isPushButton(child)) {
            continue;
        }
        bool isDefault = focusOnPush ? child == focus : GetDlgCtrlID(child) == state->defaultId;
        bool looksDefault = (dialogCode(child) & DLGC_DEFPUSHBUTTON) != 0;
        if (isDefault != looksDefault) {
            SendMessage(child, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
        }
    }
}

bool IsDialogMessage(HWND dialog, MSG* message) {
    if (message == nullptr || findWindow(dialog) == nullptr ||
        (message->window != dialog && controlOf(dialog, message->window) == HWND{})) {
        return false;
    }
    HWND focus = GetFocus();
    uint16_t code = dialogCode(focus);
    switch (message->message) {
    case WM_KEYDOWN:
        if (code & DLGC_WANTALLKEYS) {
            return false;
        }
        switch (message->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) {
                return false;
            }
            moveTab(dialog, GetKeyState(VK_SHIFT) < 0);
            return true;
        case VK_RETURN: {
            DialogState* state = findDialogState(dialog);
            uint16_t id = isPushButton(focus) ? uint16_t(GetDlgCtrlID(focus))
                                              : (state ? state->defaultId : uint16_t(IDOK));
            pressCommand(dialog, id);
            return true;
        }
        case VK_ESCAPE:
            pressCommand(dialog, IDCANCEL);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & DLGC_WANTARROWS) {
                return false;
            }
            moveInGroup(dialog, message->wParam == VK_LEFT || message->wParam == VK_UP);
            return true;
        default:
            return false;
        }
    case WM_CHAR:
        if ((code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) ||
            !std::isalnum(static_cast<unsigned char>(message->wParam))) {
            return false;
        }
        return useMnemonic(dialog, char(message->wParam));
    case WM_SYSCHAR:
        if (!useMnemonic(dialog, char(message->wParam))) {
            MessageBeep(0);
        }
        return true;
    default:
        return false;
    }
}

} // namespace win16
