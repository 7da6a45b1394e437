// Fuzz target: dialog template text through the parser; a rejection must say why.
#include "win16/user/dialog_template.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    win16::DialogTemplate dialog;
    std::string error;
    if (!win16::parseDialogTemplate(text, &dialog, &error) && error.empty())
        std::abort();
    // The unit conversion takes any 16-bit coordinate a template can hold.
    for (const win16::DialogControl& control : dialog.controls) {
        win16::dialogUnitsToPixelsX(control.x + control.cx);
        win16::dialogUnitsToPixelsY(control.y + control.cy);
    }
    return 0;
}
