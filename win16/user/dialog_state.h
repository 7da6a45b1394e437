// Inside the dialog manager: what it keeps about each running dialog.
#pragma once

#include "win16/user/types.h"

namespace win16 {

struct DialogState {
    HWND window{};
    DLGPROC procedure = nullptr;
    bool ended = false;
    int16_t result = 0;
    uint16_t defaultId = 1; // the id Enter stands for: the template's default button, else IDOK
};

DialogState* findDialogState(HWND dialog); // null for a window that is not a running dialog

// Focus to a control the way the dialog manager gives it: an edit's text is selected, and
// the thick border goes to the focused push button (else back to the default one).
void dialogSetFocus(HWND dialog, HWND control);
void refreshDefaultButton(HWND dialog);

} // namespace win16
