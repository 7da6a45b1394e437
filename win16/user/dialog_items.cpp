// Calls on the controls of a dialog by id: texts, numbers, radio buttons, messages.
#include "win16/user/controls.h"
#include "win16/user/dialogs.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <string>

namespace win16 {

// Reaches a dialog's controls by id: GetDlgItem turns dialog and id into a handle, which goes on
// to the window text and message calls. Numbers are set as text, and radio button marks are set
// and read by messages.
void SetDlgItemInt(HWND dialog, int16_t id, uint16_t value, bool isSigned) {
    // The same 16 bits read two ways: 65535 becomes "-1" when signed and "65535" when not.
    std::string text = isSigned ? std::to_string(int16_t(value)) : std::to_string(value);
    SetDlgItemText(dialog, id, text.c_str());
}

void SetDlgItemText(HWND dialog, int16_t id, const char* text) {
    SetWindowText(GetDlgItem(dialog, id), text);
}

int16_t GetDlgItemText(HWND dialog, int16_t id, char* buffer, int16_t size) {
    HWND control = GetDlgItem(dialog, id);
    if (control == HWND{}) {
        // With no such control the caller still gets an empty string, provided the buffer has room
        // for the terminator.
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return GetWindowText(control, buffer, size);
}

void CheckRadioButton(HWND dialog, int16_t first, int16_t last, int16_t checked) {
    // The counter is an int so that a last id of 32767 still ends the loop.
    for (int id = first; id <= last; ++id) {
        SendDlgItemMessage(dialog, int16_t(id), BM_SETCHECK, id == checked ? 1 : 0, 0);
    }
}

uint16_t IsDlgButtonChecked(HWND dialog, int16_t id) {
    return uint16_t(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

int32_t SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, uint16_t wParam,
                           int32_t lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

} // namespace win16
