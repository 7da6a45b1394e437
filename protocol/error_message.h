// The module's one message box: a string of its own, captioned "Zedova", owned by the host.
#pragma once

#include <cstdint>

namespace zedova {

constexpr uint16_t STRING_CAPTION = 100;          // "Zedova"
constexpr uint16_t STRING_NEEDS_SERVICES = 16008; // the host lacks service 16 or 19

// Shows string `stringId` with a stop icon and an OK button over the host's main window
// (windowInfo of the current FilterHostRecord).
void showErrorMessage(uint16_t stringId);

} // namespace zedova
