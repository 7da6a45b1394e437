// Modal dialogs from templates, their keyboard interface, and the calls on dialog items.
#pragma once

#include "win16/kernel/module_image.h"
#include "win16/user/dialog_template.h"
#include "win16/user/types.h"

#include <string>
#include <string_view>

namespace win16 {

// Makes the dialog of the RT_DIALOG resource `name` of `instance` (read through FindResource,
// LoadResource, LockResource), sends WM_INITDIALOG (a nonzero answer puts the focus on the
// first WS_TABSTOP control), shows it, disables the owner and runs the modal loop until
// EndDialog. Returns EndDialog's result, or -1 when the dialog could not be made (see
// dialogError()) or the input ended while it waited (see inputFailure() in input.h).
int16_t DialogBox(HINSTANCE instance, ResourceName name, HWND owner, DLGPROC procedure);
// The same from template text (tests, and boxes the platform makes itself).
int16_t dialogBoxFromText(std::string_view templateText, HWND owner, DLGPROC procedure,
                          HINSTANCE instance = HINSTANCE{});
int16_t dialogBoxFromTemplate(const DialogTemplate& dialog, HWND owner, DLGPROC procedure,
                              HINSTANCE instance = HINSTANCE{});
// Why the last dialog could not be made ("" when it could).
const std::string& dialogError();

bool EndDialog(HWND dialog, int16_t result);
// The innermost running modal dialog, or null.
HWND activeDialog();

// The keyboard interface of a dialog: Tab and Shift+Tab over WS_TABSTOP controls, Enter for
// the focused push button or else the default one, Escape for IDCANCEL, Alt+letter (or a
// letter where the focus takes no characters) for the control of that mnemonic. True when
// the message was taken; otherwise translate and dispatch it as usual.
bool IsDialogMessage(HWND dialog, MSG* message);

void SetDlgItemInt(HWND dialog, int16_t id, uint16_t value, bool isSigned);
void SetDlgItemText(HWND dialog, int16_t id, const char* text);
int16_t GetDlgItemText(HWND dialog, int16_t id, char* buffer, int16_t size);
void CheckRadioButton(HWND dialog, int16_t first, int16_t last, int16_t checked);
uint16_t IsDlgButtonChecked(HWND dialog, int16_t id);
int32_t SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, uint16_t wParam,
                           int32_t lParam);

} // namespace win16
