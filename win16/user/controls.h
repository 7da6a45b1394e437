// The stock controls' styles, messages and notifications: "Static", "Edit" and "Button".
#pragma once

#include <cstdint>

namespace win16 {

// Static
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_NOPREFIX = 0x0080; // "&" shown as it is, not as an underline

// Edit (single line only)
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint16_t EM_GETSEL = 0x0400; // result: start in the low word, end in the high word
constexpr uint16_t EM_SETSEL = 0x0401; // lParam: start low word, end high word; end -1 = all
constexpr uint16_t EM_GETMODIFY = 0x0408;
constexpr uint16_t EM_SETMODIFY = 0x0409;
constexpr uint16_t EM_LIMITTEXT = 0x0415;
constexpr uint16_t EN_SETFOCUS = 0x0100;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
constexpr uint16_t EN_CHANGE = 0x0300;

// Button
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;
constexpr uint32_t BS_RADIOBUTTON = 0x0004;
constexpr uint16_t BM_GETCHECK = 0x0400;
constexpr uint16_t BM_SETCHECK = 0x0401;
constexpr uint16_t BM_GETSTATE = 0x0402; // answers BST_ bits
constexpr int32_t BST_CHECKED = 0x0001;
constexpr int32_t BST_PUSHED = 0x0004;
constexpr int32_t BST_FOCUS = 0x0008;
constexpr uint16_t BM_SETSTATE = 0x0403;
constexpr uint16_t BM_SETSTYLE = 0x0404;
constexpr uint16_t BN_CLICKED = 0;

} // namespace win16
