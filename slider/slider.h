// The "Slider" control: its messages, notifications, flags, and the operations the dialog calls.
#pragma once

#include "fixmath/export.h"
#include "win16/kernel/far_ptr.h"
#include "win16/user/constants.h"
#include "win16/user/types.h"

#include <cstdint>

namespace zedova {

// Window style bit (low word): a vertical slider. Read once, at creation.
constexpr uint32_t SLS_VERTICAL = 0x1000;

// SliderData flags: only snapping has an effect.
constexpr uint32_t SLF_SNAP = 0x40000000;

constexpr uint16_t SLM_SETPAINTER = win16::WM_USER + 200;     // wParam 1 track, 0 thumb
constexpr uint16_t SLM_SETUSERDATA = win16::WM_USER + 201;    // lParam
constexpr uint16_t SLM_SETTHUMBSIZE = win16::WM_USER + 202;   // MAKELONG(width, height)
constexpr uint16_t SLM_SETTHUMBOFFSET = win16::WM_USER + 203; // wParam, or -1 for the far edge
constexpr uint16_t SLM_SETVALUE = win16::WM_USER + 204;       // wParam: signed value
constexpr uint16_t SLM_GETVALUE = win16::WM_USER + 205;       // wParam 0 value, else thumb pixel
constexpr uint16_t SLM_GETRANGE = win16::WM_USER + 206;       // MAKELONG(minimum, maximum)
constexpr uint16_t SLM_SETRANGE = win16::WM_USER + 207;       // lParam MAKELONG(minimum, maximum)

// Notifications: WM_COMMAND to the parent, wParam the control id, lParam MAKELONG(value, code).
constexpr uint16_t SLN_TRACK = 0x7FFB;
constexpr uint16_t SLN_RELEASE = 0x7FFC;
constexpr uint16_t SLN_HOLDREPEAT = 0x7FFD;
constexpr uint16_t SLN_HOLD = 0x7FFE;

// A painter is a far procedure of this signature (win16::makeFarProc): the slider, the
// context to draw into, and a far pointer to its locked SliderData, valid only during the call.
// The result is ignored.
using SliderPainter = int16_t(win16::HWND window, win16::HDC context, win16::FarPtr record);

// Registers "Slider" for `instance`: 1 on success, else 0.
int16_t registerSliderClass(win16::HINSTANCE instance);
void unregisterSliderClass(win16::HINSTANCE instance);

// Stores the bounds only: nothing moves or repaints until the next set-value or drag.
void sliderSetRange(win16::HWND window, int16_t minimum, int16_t maximum);
// Puts the thumb on the value's pixel and stores that pixel's value; redraw repaints at once.
void sliderSetValue(win16::HWND window, int16_t value, int16_t redraw);
// How sliderChangeFlags combines the bits with the flags; the values are the operation's 16-bit
// codes. A code that names none of them changes nothing.
enum class SliderFlagsOperation : int16_t { Replace = 0, Add = 1, Remove = -1 };
void sliderChangeFlags(win16::HWND window, SliderFlagsOperation operation, uint32_t bits);

// Nonzero while a slider tracks the mouse; shared by all sliders.
extern uint16_t sliderTracking;

} // namespace zedova

ZEDOVA_EXPORT int32_t SLIDERWNDPROC(win16::HWND window, uint16_t message, uint16_t wParam,
                                    int32_t lParam);
