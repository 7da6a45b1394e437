// Window classes, windows, their places on the screen and their properties.
#pragma once

#include "win16/kernel/module_image.h"
#include "win16/user/constants.h"
#include "win16/user/types.h"

#include <cstdint>

namespace win16 {

// Classes. Names match without regard to case; the stock classes "Static", "Edit", "Button"
// are always there. UnregisterClass fails while windows of the class exist.
bool RegisterClass(const WNDCLASS* windowClass);
bool UnregisterClass(const char* className, HINSTANCE instance);

// Creates a window of a registered class. `x`, `y` are relative to the parent's client area
// (the screen for a window without WS_CHILD); `idOrMenu` is a child's control id. WM_CREATE
// comes with lParam 0; a result of -1 destroys the window and CreateWindow returns null.
HWND CreateWindow(const char* className, const char* windowName, uint32_t style, int16_t x,
                  int16_t y, int16_t width, int16_t height, HWND parent, uint16_t idOrMenu,
                  HINSTANCE instance, void* createParam);
// Sends WM_DESTROY to the window, then destroys its children the same way; gives up focus
// and capture held by any of them.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool IsWindowVisible(HWND window);
bool IsWindowEnabled(HWND window);
bool ShowWindow(HWND window, int16_t command);
bool EnableWindow(HWND window, bool enable); // true if it was disabled before

HWND GetParent(HWND window); // a child's parent, a popup's owner
HWND GetDesktopWindow();
HWND GetDlgItem(HWND dialog, int16_t id);
int16_t GetDlgCtrlID(HWND window);
int32_t GetWindowLong(HWND window, int16_t index); // GWL_STYLE, GWL_ID
int16_t GetWindowText(HWND window, char* buffer, int16_t size);
bool SetWindowText(HWND window, const char* text);

// Geometry. Window rectangles are in screen pixels, client rectangles start at (0, 0).
void GetWindowRect(HWND window, RECT* rectangle);
void GetClientRect(HWND window, RECT* rectangle);
void ClientToScreen(HWND window, POINT* point);
void ScreenToClient(HWND window, POINT* point);
// `x`, `y` as for CreateWindow; SWP_NOZORDER keeps the stacking, otherwise a top-level
// window goes to the top (`insertAfter` is not looked at).
bool SetWindowPos(HWND window, HWND insertAfter, int16_t x, int16_t y, int16_t width,
                  int16_t height, uint16_t flags);
int16_t GetSystemMetrics(int16_t index);
COLORREF GetSysColor(int16_t index);
HCURSOR LoadCursor(HINSTANCE instance, ResourceName name);

// Properties: 16-bit values under names (matched without regard to case).
bool SetProp(HWND window, const char* name, uint16_t value);
uint16_t GetProp(HWND window, const char* name);    // 0 when missing
uint16_t RemoveProp(HWND window, const char* name); // the value it had

// Focus, capture, activity.
HWND SetFocus(HWND window); // the window that had the focus
HWND GetFocus();
HWND SetCapture(HWND window);
void ReleaseCapture();
HWND GetCapture();
HWND GetActiveWindow(); // the topmost visible top-level window

int32_t DefWindowProc(HWND window, uint16_t message, uint16_t wParam, int32_t lParam);

// The virtual screen's size (--screen); the default is 640 x 480. Only before any window.
void setScreenSize(int width, int height);

} // namespace win16
