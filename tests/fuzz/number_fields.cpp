// Fuzz target: the dialog's number-field reader over any text in a real edit box.
//
// Input: minimum and maximum (int32 little-endian each, swapped into order), one byte whose
// low bit asks for the rewrite, then the box's text.
#include "dialog/parameters_dialog.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int16_t FIELD_ID = 100;

constexpr const char* FIELD_DIALOG = R"(DIALOG 1
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 0 0
SIZE 80 20
CONTROL "" 100 Edit WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 4 4 60 12
)";

struct Case {
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool rewrite = false;
    std::string text;
};
Case current;

std::string fieldText(win16::HWND dialog) {
    char text[64] = {};
    win16::GetDlgItemText(dialog, FIELD_ID, text, sizeof text);
    return text;
}

int16_t fieldProcedure(win16::HWND dialog, uint16_t message, uint16_t, int32_t) {
    if (message != win16::WM_INITDIALOG)
        return 0;
    win16::SetDlgItemText(dialog, FIELD_ID, current.text.c_str());
    const int32_t untouched = current.minimum ^ 0x5A5A5A5A;
    int32_t value = untouched;
    const bool inRange = zedova::readNumberField(dialog, FIELD_ID, current.minimum, current.maximum,
                                                 &value, current.rewrite);
    if (inRange && (value < current.minimum || value > current.maximum))
        std::abort();
    // Out of range is clamped to a limit; no number leaves the value alone.
    if (!inRange && value != untouched && value != current.minimum && value != current.maximum)
        std::abort();
    if (!inRange && value != untouched && current.rewrite &&
        fieldText(dialog) != std::to_string(value))
        std::abort();
    win16::EndDialog(dialog, 1);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    std::memcpy(&current.minimum, data, 4);
    std::memcpy(&current.maximum, data + 4, 4);
    if (current.minimum > current.maximum)
        std::swap(current.minimum, current.maximum);
    current.rewrite = (data[8] & 1) != 0;
    current.text.assign(reinterpret_cast<const char*>(data + 9), size - 9);
    current.text.resize(std::strlen(current.text.c_str())); // the box holds text up to a NUL
    if (win16::dialogBoxFromText(FIELD_DIALOG, win16::HWND{}, fieldProcedure) != 1)
        std::abort(); // the dialog could not be made
    return 0;
}
