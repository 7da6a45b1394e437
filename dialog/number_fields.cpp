// The dialog's number fields: reading a box by strtol's rules, and answering bad input with
// focus, selection and a beep.
#include "dialog/parameters_dialog.h"

#include "win16/user/controls.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace zedova {

namespace {

constexpr int16_t FIELD_BUFFER = 32; // at most 31 characters are read
constexpr int16_t SELECT_END = 32767;

void selectAll(win16::HWND dialog, int16_t id) {
    win16::SendDlgItemMessage(dialog, id, win16::EM_SETSEL, 0, win16::MAKELONG(0, SELECT_END));
}

} // namespace

bool readNumberField(win16::HWND dialog, int16_t id, int32_t minimum, int32_t maximum,
                     int32_t* value, bool rewrite) {
    char text[FIELD_BUFFER];
    if (win16::GetDlgItemText(dialog, id, text, FIELD_BUFFER) <= 0)
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') // no digits, or something after the number
        return false;
    // strtol saturates at the limits of long; the field's numbers saturate at 32 bits.
    int32_t number = int32_t(std::clamp<long>(parsed, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
    bool inRange = true;
    if (number < minimum) {
        number = minimum;
        inRange = false;
    } else if (number > maximum) {
        number = maximum;
        inRange = false;
    }
    *value = number;
    if (!inRange && rewrite)
        win16::SetDlgItemText(dialog, id, std::to_string(number).c_str());
    return inRange;
}

bool isUserEdit(win16::HWND dialog, int16_t id, uint16_t code) {
    return code == win16::EN_CHANGE &&
           win16::SendDlgItemMessage(dialog, id, win16::EM_GETMODIFY, 0, 0) != 0;
}

void rejectField(win16::HWND dialog, int16_t id, bool allowLoneMinus, bool quietLoneMinus) {
    win16::SetFocus(win16::GetDlgItem(dialog, id));
    if (allowLoneMinus && quietLoneMinus) {
        char text[FIELD_BUFFER];
        win16::GetDlgItemText(dialog, id, text, FIELD_BUFFER);
        if (std::strcmp(text, "-") == 0) // the start of a negative number
            return;
    }
    selectAll(dialog, id);
    win16::MessageBeep(0);
}

void focusField(win16::HWND dialog, int16_t id) {
    win16::SetFocus(win16::GetDlgItem(dialog, id));
    selectAll(dialog, id);
}

} // namespace zedova
