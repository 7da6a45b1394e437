// The parameters dialog (template 16001): its runner, its dialog procedure and the routines
// of its number fields.
#pragma once

#include "fixmath/export.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

constexpr uint16_t DIALOG_PARAMETERS = 16001;

constexpr int16_t ID_AMOUNT_EDIT = 100;
constexpr int16_t ID_RIDGES_EDIT = 101;
// The mode buttons in the modes' order: ID_MODE_AROUND + mode is the mode's button.
constexpr int16_t ID_MODE_AROUND = 200; // MODE_AROUND, "Around &center"
constexpr int16_t ID_MODE_OUT = 201;    // MODE_OUT, "&Out from center"
constexpr int16_t ID_MODE_POND = 202;   // MODE_POND, "&Pond ripples"
constexpr int16_t ID_AMOUNT_SLIDER = 300;
constexpr int16_t ID_RIDGES_SLIDER = 301;

// Runs the dialog over the host's main window with the live copy loaded from the
// ParameterRecord. Always true; resultCode is RESULT_CANCELLED after Cancel or when the
// dialog could not be made, unchanged after OK (which has written the record).
bool runParametersDialog();

// Reads the control's text as a base-10 number by strtol's rules (leading white space, one
// sign, digits, saturating at the 32-bit limits; nothing may follow). A number outside
// [minimum, maximum] is clamped into `value` and fails, and with `rewrite` the clamped number
// replaces the text. Text that is no number fails and leaves `value` as it was.
bool readNumberField(win16::HWND dialog, int16_t id, int32_t minimum, int32_t maximum,
                     int32_t* value, bool rewrite);

// An EN_CHANGE of the user's own typing: the edit's modified flag is set.
bool isUserEdit(win16::HWND dialog, int16_t id, uint16_t code);

// The box gets the focus; unless it holds a lone "-" that may stay quietly, its text is
// selected and a beep sounds.
void rejectField(win16::HWND dialog, int16_t id, bool allowLoneMinus, bool quietLoneMinus);

// The box gets the focus with all its text selected.
void focusField(win16::HWND dialog, int16_t id);

// The mode of the marked button: MODE_AROUND for 200, else MODE_OUT for 201, else MODE_POND.
int16_t modeFromButtons(win16::HWND dialog);

} // namespace zedova

// The dialog procedure of template 16001.
ZEDOVA_EXPORT int16_t ZEDOVADLGPROC(win16::HWND dialog, uint16_t message, uint16_t wParam,
                                    int32_t lParam);
