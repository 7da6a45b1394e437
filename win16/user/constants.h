// The window system's numbers: messages, styles, flags, virtual keys, colours, metrics.
#pragma once

#include "win16/user/message_box.h"

#include <cstdint>

namespace win16 {

// Messages
constexpr uint16_t WM_CREATE = 0x0001;
constexpr uint16_t WM_DESTROY = 0x0002;
constexpr uint16_t WM_MOVE = 0x0003;
constexpr uint16_t WM_SIZE = 0x0005;
constexpr uint16_t WM_SETFOCUS = 0x0007;
constexpr uint16_t WM_KILLFOCUS = 0x0008;
constexpr uint16_t WM_ENABLE = 0x000A;
constexpr uint16_t WM_SETTEXT = 0x000C;
constexpr uint16_t WM_GETTEXT = 0x000D;
constexpr uint16_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint16_t WM_PAINT = 0x000F;
constexpr uint16_t WM_CLOSE = 0x0010;
constexpr uint16_t WM_QUIT = 0x0012;
constexpr uint16_t WM_ERASEBKGND = 0x0014;
constexpr uint16_t WM_SHOWWINDOW = 0x0018;
constexpr uint16_t WM_SETCURSOR = 0x0020;
constexpr uint16_t WM_GETDLGCODE = 0x0087;
constexpr uint16_t WM_KEYDOWN = 0x0100;
constexpr uint16_t WM_KEYUP = 0x0101;
constexpr uint16_t WM_CHAR = 0x0102;
constexpr uint16_t WM_SYSKEYDOWN = 0x0104;
constexpr uint16_t WM_SYSKEYUP = 0x0105;
constexpr uint16_t WM_SYSCHAR = 0x0106;
constexpr uint16_t WM_KEYFIRST = WM_KEYDOWN;
constexpr uint16_t WM_KEYLAST = 0x0108;
constexpr uint16_t WM_INITDIALOG = 0x0110;
constexpr uint16_t WM_COMMAND = 0x0111;
// Mouse input on a top-level window's frame or title bar (no capture set): wParam the part hit,
// lParam the point in screen pixels.
constexpr uint16_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint16_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint16_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint16_t HTCAPTION = 2;
constexpr uint16_t HTBORDER = 18;
constexpr uint16_t WM_MOUSEMOVE = 0x0200;
constexpr uint16_t WM_LBUTTONDOWN = 0x0201;
constexpr uint16_t WM_LBUTTONUP = 0x0202;
constexpr uint16_t WM_MOUSEFIRST = WM_MOUSEMOVE;
constexpr uint16_t WM_MOUSELAST = 0x0209;
constexpr uint16_t WM_CUT = 0x0300;
constexpr uint16_t WM_COPY = 0x0301;
constexpr uint16_t WM_PASTE = 0x0302;
constexpr uint16_t WM_USER = 0x0400;

// Window styles
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CAPTION = 0x00C00000; // a border and a title bar
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;

// The low four style bits choose a control's kind: a button's BS_ type, a static's SS_
// alignment (a message box's style has masks of its own, message_box.h).
constexpr uint32_t STYLE_KIND_MASK = 0x0F;

// Dialog styles
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_SETFONT = 0x0040;

// GetWindowLong
constexpr int16_t GWL_STYLE = -16;
constexpr int16_t GWL_ID = -12;

// SetWindowPos
constexpr uint16_t SWP_NOSIZE = 0x0001;
constexpr uint16_t SWP_NOMOVE = 0x0002;
constexpr uint16_t SWP_NOZORDER = 0x0004;
constexpr uint16_t SWP_SHOWWINDOW = 0x0040;
constexpr uint16_t SWP_HIDEWINDOW = 0x0080;

// ShowWindow
constexpr int16_t SW_HIDE = 0;
constexpr int16_t SW_SHOWNORMAL = 1;
constexpr int16_t SW_SHOW = 5;

// GetSystemMetrics
constexpr int16_t SM_CXSCREEN = 0;
constexpr int16_t SM_CYSCREEN = 1;
constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYBORDER = 6;
constexpr int16_t SM_CYCAPTION = 4;
constexpr int16_t SM_CXDLGFRAME = 7;
constexpr int16_t SM_CYDLGFRAME = 8;

// System colours (GetSysColor); a class background of index + 1 means that colour's brush.
constexpr int16_t COLOR_SCROLLBAR = 0;
constexpr int16_t COLOR_BACKGROUND = 1;
constexpr int16_t COLOR_ACTIVECAPTION = 2;
constexpr int16_t COLOR_INACTIVECAPTION = 3;
constexpr int16_t COLOR_MENU = 4;
constexpr int16_t COLOR_WINDOW = 5;
constexpr int16_t COLOR_WINDOWFRAME = 6;
constexpr int16_t COLOR_MENUTEXT = 7;
constexpr int16_t COLOR_WINDOWTEXT = 8;
constexpr int16_t COLOR_CAPTIONTEXT = 9;
constexpr int16_t COLOR_ACTIVEBORDER = 10;
constexpr int16_t COLOR_INACTIVEBORDER = 11;
constexpr int16_t COLOR_APPWORKSPACE = 12;
constexpr int16_t COLOR_HIGHLIGHT = 13;
constexpr int16_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int16_t COLOR_BTNFACE = 15;
constexpr int16_t COLOR_BTNSHADOW = 16;
constexpr int16_t COLOR_GRAYTEXT = 17;
constexpr int16_t COLOR_BTNTEXT = 18;
constexpr int16_t COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int16_t COLOR_BTNHIGHLIGHT = 20;
constexpr int16_t COLOR_COUNT = 21;

// The system colours' values, by index: the defaults of the platform's 3.x generation, which
// programs of that generation were drawn for. Where each is used:
// - COLOR_WINDOW (white): the background of dialogs and of the "Static" class, of edit boxes,
//   and of radio buttons and a message box's icon, which sit on their dialog's background (the
//   radio buttons' circles' inside too); the "Slider" class erases with it as well.
// - COLOR_BTNFACE (light grey) with COLOR_BTNHIGHLIGHT and COLOR_BTNSHADOW: push buttons, the
//   only controls drawn raised; a pressed radio button's circle; here also the band of a
//   modal frame.
// - COLOR_WINDOWFRAME (black): window borders and outlines; COLOR_WINDOWTEXT and COLOR_BTNTEXT
//   (black): text on windows and on buttons; COLOR_GRAYTEXT: text of disabled controls.
// - COLOR_ACTIVECAPTION (dark blue) and COLOR_CAPTIONTEXT: the title bar; COLOR_HIGHLIGHT and
//   COLOR_HIGHLIGHTTEXT: selected text.
// - COLOR_BACKGROUND: the desktop. Two values are our own: the desktop is a plain mid grey
//   (the display composes it, gdi/device_target.h), and disabled text is that grey, not the
//   button face, since no text is dithered here and light grey on grey would not show.
// The values are COLORREF, 0x00BBGGRR.
constexpr uint32_t SYSTEM_COLOURS[COLOR_COUNT] = {
    0xC0C0C0, // COLOR_SCROLLBAR
    0x808080, // COLOR_BACKGROUND
    0x800000, // COLOR_ACTIVECAPTION
    0xFFFFFF, // COLOR_INACTIVECAPTION
    0xFFFFFF, // COLOR_MENU
    0xFFFFFF, // COLOR_WINDOW
    0x000000, // COLOR_WINDOWFRAME
    0x000000, // COLOR_MENUTEXT
    0x000000, // COLOR_WINDOWTEXT
    0xFFFFFF, // COLOR_CAPTIONTEXT
    0xC0C0C0, // COLOR_ACTIVEBORDER
    0xC0C0C0, // COLOR_INACTIVEBORDER
    0xFFFFFF, // COLOR_APPWORKSPACE
    0x800000, // COLOR_HIGHLIGHT
    0xFFFFFF, // COLOR_HIGHLIGHTTEXT
    0xC0C0C0, // COLOR_BTNFACE
    0x808080, // COLOR_BTNSHADOW
    0x808080, // COLOR_GRAYTEXT
    0x000000, // COLOR_BTNTEXT
    0x000000, // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF, // COLOR_BTNHIGHLIGHT
};

// Cursors (LoadCursor with no instance)
constexpr uint16_t IDC_ARROW = 32512;

// PeekMessage
constexpr uint16_t PM_NOREMOVE = 0x0000;
constexpr uint16_t PM_REMOVE = 0x0001;
constexpr uint16_t PM_NOYIELD = 0x0002;

// GetQueueStatus: kinds of message in the queue
constexpr uint16_t QS_KEY = 0x0001;
constexpr uint16_t QS_MOUSEMOVE = 0x0002;
constexpr uint16_t QS_MOUSEBUTTON = 0x0004;
constexpr uint16_t QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr uint16_t QS_POSTMESSAGE = 0x0008;
constexpr uint16_t QS_TIMER = 0x0010;
constexpr uint16_t QS_PAINT = 0x0020;
constexpr uint16_t QS_SENDMESSAGE = 0x0040;
constexpr uint16_t QS_ALLINPUT = 0x007F;

// Mouse message wParam
constexpr uint16_t MK_LBUTTON = 0x0001;
constexpr uint16_t MK_SHIFT = 0x0004;
constexpr uint16_t MK_CONTROL = 0x0008;

// Virtual keys
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12; // Alt
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;

// Dialog command ids (IDOK, IDCANCEL) come with the message boxes; WM_GETDLGCODE answers:
constexpr uint16_t DLGC_WANTARROWS = 0x0001;
constexpr uint16_t DLGC_WANTTAB = 0x0002;
constexpr uint16_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint16_t DLGC_HASSETSEL = 0x0008;
constexpr uint16_t DLGC_DEFPUSHBUTTON = 0x0010;
constexpr uint16_t DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr uint16_t DLGC_RADIOBUTTON = 0x0040;
constexpr uint16_t DLGC_WANTCHARS = 0x0080;
constexpr uint16_t DLGC_STATIC = 0x0100;
constexpr uint16_t DLGC_BUTTON = 0x2000;

} // namespace win16
