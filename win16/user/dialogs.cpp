// Modal dialogs: making a dialog from its template, the dialog class and the modal loop.
#include "win16/user/dialogs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"
#include "win16/user/controls.h"
#include "win16/user/dialog_state.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

#include <map>

namespace win16 {

namespace {

// Runs modal dialogs from template to result. DialogBox copies the resource's text,
// dialogBoxFromText parses it, and dialogBoxFromTemplate makes the windows and loops over messages
// until the dialog is marked as ended. The per-dialog state and the stack of running dialogs live
// in windowSystem(), keyed by window handle, so EndDialog and dialogProcedure reach the same entry
// as the loop. A handler can destroy the dialog at any message, so the loop looks its state up
// again on each pass.
std::map<uint16_t, DialogState>& dialogStates() {
    return windowSystem().dialogs.states;
}

std::vector<HWND>& dialogStack() {
    return windowSystem().dialogs.stack;
}

std::string& lastError() {
    return windowSystem().failures.dialog;
}

// Returns the -1 that callers pass straight on. A procedure may also end its dialog with -1, so
// dialogError() is what tells the two apart.
int16_t failDialog(const std::string& why) {
    lastError() = why;
    return -1;
}

// Takes the first match in child order, testing each control's own style bits, so it works while
// the dialog itself is still hidden. The dialog must exist; null means no control qualifies.
HWND firstTabStop(HWND dialog) {
    const Window* window = findWindow(dialog);
    for (HWND child : window->children) {
        const Window* c = findWindow(child);
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
            return child;
        }
    }
    return HWND{};
}

// Creates the dialog window and its controls; null with lastError() set on failure.
HWND makeDialog(const DialogTemplate& dialog, HWND owner, DLGPROC procedure, HINSTANCE instance) {
    // Without a live owner the template's position counts from the screen's top left corner.
    POINT origin{0, 0};
    if (IsWindow(owner)) {
        ClientToScreen(owner, &origin);
    }
    // The dialog stays hidden while its controls are made and WM_INITDIALOG runs;
    // dialogBoxFromTemplate shows it afterwards.
    uint32_t style = dialog.style & ~WS_VISIBLE;
    PixelRect insets = insetsForStyle(style, (style & WS_CHILD) == 0);
    // The template gives the client size, so the frame is added around it: 184 x 194 units become
    // 276 x 315 pixels plus the insets.
    int width = dialogUnitsToPixelsX(dialog.cx) + insets.left + insets.right;
    int height = dialogUnitsToPixelsY(dialog.cy) + insets.top + insets.bottom;
    int x = origin.x + dialogUnitsToPixelsX(dialog.x);
    int y = origin.y + dialogUnitsToPixelsY(dialog.y);
    HWND window = CreateWindow(DIALOG_CLASS, dialog.caption.c_str(), style, int16_t(x), int16_t(y),
                               int16_t(width), int16_t(height), owner, 0, instance, nullptr);
    if (window == HWND{}) {
        lastError() = "the dialog window could not be made";
        return HWND{};
    }
    DialogState& state = dialogStates()[handleValue(window)];
    state.window = window;
    for (const DialogControl& control : dialog.controls) {
        // Checked before CreateWindow so that the error can name the missing class.
        if (findClass(control.className) == nullptr) {
            lastError() = "dialog " + dialog.name + ": no window class \"" + control.className +
                          "\" for control " + std::to_string(control.id);
            DestroyWindow(window);
            return HWND{};
        }
        // The button kind is a number in the low style bits, not a flag, hence the mask. Other
        // classes use the same bits differently (SS_CENTER is also 1), hence the class test. With
        // several default buttons the last one wins.
        if ((control.style & STYLE_KIND_MASK) == BS_DEFPUSHBUTTON &&
            equalsCaseless(control.className, "Button")) {
            state.defaultId = uint16_t(control.id);
        }
        HWND made = CreateWindow(
            control.className.c_str(), control.text.c_str(), control.style | WS_CHILD,
            int16_t(dialogUnitsToPixelsX(control.x)), int16_t(dialogUnitsToPixelsY(control.y)),
            int16_t(dialogUnitsToPixelsX(control.cx)), int16_t(dialogUnitsToPixelsY(control.cy)),
            window, uint16_t(control.id), instance, nullptr);
        if (made == HWND{}) {
            lastError() = "dialog " + dialog.name + ": control " + std::to_string(control.id) +
                          " of class \"" + control.className + "\" could not be made";
            DestroyWindow(window);
            return HWND{};
        }
    }
    // The procedure comes last: it sees no message before WM_INITDIALOG.
    dialogStates()[handleValue(window)].procedure = procedure;
    return window;
}

} // namespace

// The pointer leads into the map and dies with the entry, so look it up again after any call that
// can run a handler.
DialogState* findDialogState(HWND dialog) {
    auto found = dialogStates().find(handleValue(dialog));
    return found == dialogStates().end() ? nullptr : &found->second;
}

// Removes the state and the stack entry wherever it stands; a repeated call changes nothing. The
// modal loop takes the missing state as the sign that its dialog is gone.
void forgetDialog(HWND window) {
    dialogStates().erase(handleValue(window));
    std::erase(dialogStack(), window);
}

const std::string& dialogError() {
    return lastError();
}

HWND activeDialog() {
    return dialogStack().empty() ? HWND{} : dialogStack().back();
}

// Only marks the dialog: the window lives on until the modal loop next checks the flag, and the
// calling handler runs to its end first. False when the handle has no dialog state.
bool EndDialog(HWND dialog, int16_t result) {
    DialogState* state = findDialogState(dialog);
    if (state == nullptr) {
        return false;
    }
    state->ended = true;
    state->result = result;
    return true;
}

int16_t dialogBoxFromTemplate(const DialogTemplate& dialog, HWND owner, DLGPROC procedure,
                              HINSTANCE instance) {
    lastError().clear();
    HWND window = makeDialog(dialog, owner, procedure, instance);
    if (window == HWND{}) {
        return -1;
    }
    // Remembered so that an owner that was already disabled stays disabled when this dialog
    // closes.
    bool ownerWasEnabled = IsWindow(owner) && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, false);
    }
    // Pushed before WM_INITDIALOG, so activeDialog() already names this dialog while its procedure
    // sets it up.
    dialogStack().push_back(window);
    HWND first = firstTabStop(window);
    // A zero answer means the procedure has placed the focus itself, and it is left there.
    if (SendMessage(window, WM_INITDIALOG, handleValue(first), 0) != 0 && first != HWND{}) {
        dialogSetFocus(window, first);
    }
    refreshDefaultButton(window);
    // Stays -1 unless the loop finds the dialog ended.
    int16_t result = -1;
    DialogState* state = findDialogState(window);
    // A dialog ended or destroyed during WM_INITDIALOG is never shown.
    if (state != nullptr && !state->ended) {
        ShowWindow(window, SW_SHOW);
    }
    for (;;) {
        state = findDialogState(window);
        if (state == nullptr) {
            break; // destroyed from inside: nothing to report but failure
        }
        // Tested before waiting, so a dialog ended in WM_INITDIALOG returns without needing
        // another message.
        if (state->ended) {
            result = state->result;
            break;
        }
        MSG message;
        if (!waitForMessage(&message)) {
            break; // the input has ended: the caller reads inputFailure()
        }
        // The dialog keys get the first look; a message they take must not be translated or
        // dispatched as well.
        if (!IsDialogMessage(window, &message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        if (findDialogState(window) != nullptr) {
            refreshDefaultButton(window);
        }
    }
    // The owner is enabled before the dialog goes, so that it can take the focus back below.
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, true);
    }
    DestroyWindow(window);
    forgetDialog(window);
    if (IsWindow(owner)) {
        SetFocus(owner);
    }
    return result;
}

int16_t dialogBoxFromText(std::string_view templateText, HWND owner, DLGPROC procedure,
                          HINSTANCE instance) {
    DialogTemplate dialog;
    std::string error;
    if (!parseDialogTemplate(templateText, &dialog, &error)) {
        return failDialog(error);
    }
    return dialogBoxFromTemplate(dialog, owner, procedure, instance);
}

int16_t DialogBox(HINSTANCE instance, ResourceName name, HWND owner, DLGPROC procedure) {
    HRSRC resource = FindResource(instance, name, RT_DIALOG);
    if (resource == HRSRC{}) {
        return failDialog("no dialog template " +
                          (name.name ? std::string(name.name) : std::to_string(name.id)) +
                          " in the module");
    }
    HGLOBAL loaded = LoadResource(instance, resource);
    uint32_t size = SizeofResource(instance, resource);
    FarPtr bytes = LockResource(loaded);
    if (bytes.isNull()) {
        return failDialog("the dialog template could not be loaded");
    }
    // Copied by size, since the resource carries no promised terminator, and before FreeResource,
    // so the resource is not held while the dialog runs.
    std::string text(reinterpret_cast<const char*>(resolveFar(bytes, size)), size);
    FreeResource(loaded);
    return dialogBoxFromText(text, owner, procedure, instance);
}

// The dialog's own procedure answers first and zero passes the message on to the defaults. For
// WM_INITDIALOG zero is itself an answer about the focus, so it is returned as it is.
int32_t dialogProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    DialogState* state = findDialogState(window);
    if (state != nullptr && state->procedure != nullptr) {
        int16_t answer = state->procedure(window, message, wParam, lParam);
        if (answer != 0 || message == WM_INITDIALOG) {
            return answer;
        }
    }
    switch (message) {
    case WM_CLOSE:
        // Closing counts as Cancel. It is posted, so the procedure gets the command after this
        // message is done and decides itself whether to call EndDialog.
        PostMessage(window, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace win16
