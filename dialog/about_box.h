// The About box: dialog 16000 and its procedure.
#pragma once

#include "fixmath/export.h"
#include "win16/user/types.h"

#include <cstdint>

namespace zedova {

constexpr uint16_t ABOUT_DIALOG = 16000;

// The About box over the main window of the call's AboutBlock (selector About).
void showAboutBox();

} // namespace zedova

// Closes the box on IDOK (Enter, through its hidden default button) and on a click.
ZEDOVA_EXPORT int16_t ABOUTDLGPROC(win16::HWND dialog, uint16_t message, uint16_t wParam,
                                   int32_t lParam);
