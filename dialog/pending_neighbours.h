// FIXME: temporary stand-ins for the window routines and the slider control, which their own
// branch brings; delete this file and its .cpp and include theirs when it lands. Declared with
// the names the dialog calls.
#pragma once

#include "win16/gdi/types.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

constexpr uint16_t CENTRE_HORIZONTAL = 0x01;
constexpr uint16_t CENTRE_VERTICAL = 0x02;
constexpr uint16_t CENTRE_UPPER_THIRD = 0x10;
void centreWindow(win16::HWND window, uint16_t flags);
void getControlRect(win16::HWND dialog, int16_t id, win16::RECT* rect);
void pumpMessages();

constexpr uint32_t SLF_SNAP = 0x40000000;
constexpr uint16_t SLN_TRACK = 0x7FFB;
constexpr uint16_t SLN_RELEASE = 0x7FFC;
constexpr uint16_t SLN_HOLDREPEAT = 0x7FFD;
constexpr uint16_t SLN_HOLD = 0x7FFE;
int16_t registerSliderClass(win16::HINSTANCE instance);
void unregisterSliderClass(win16::HINSTANCE instance);
void sliderSetRange(win16::HWND window, int16_t minimum, int16_t maximum);
void sliderSetValue(win16::HWND window, int16_t value, int16_t redraw);
void sliderChangeFlags(win16::HWND window, int16_t operation, uint32_t bits);

} // namespace zedova
