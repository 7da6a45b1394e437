// Inside the window manager: the procedures of the stock classes and the dialog class.
#pragma once

#include "win16/user/types.h"

namespace win16 {

int32_t staticProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t editProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t buttonProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);
int32_t dialogProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);

int32_t stopIconProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);

constexpr const char* DIALOG_CLASS = "#Dialog";
constexpr const char* STOP_ICON_CLASS = "#StopIcon";

// The windowed message box (the presenter of message_box.h).
int16_t showMessageBoxWindow(HWND owner, const char* text, const char* caption, uint16_t style);

} // namespace win16
