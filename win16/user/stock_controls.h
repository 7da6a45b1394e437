// Inside the window manager: the procedures of the stock classes and the dialog class.
#pragma once

#include "win16/user/types.h"

namespace win16 {

int32_t staticProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t editProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t buttonProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t dialogProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);

constexpr const char* DIALOG_CLASS = "#Dialog";

} // namespace win16
