// Inside the window manager: the record of each window and the tables that hold them.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/user/types.h"

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win16 {

// Case-blind ordering for class and property names.
struct CaselessLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool equalsCaseless(const std::string& a, const std::string& b);

struct ClassRecord {
    WNDCLASS fields;
    std::string name;
    bool stock = false;
};

// A top-level window's pixels before it first paints: the button face (constants.h).
constexpr uint32_t UNPAINTED_WINDOW = 0x00C0C0C0;

struct Window {
    HWND handle{};
    std::string className;
    WNDPROC procedure = nullptr;
    HINSTANCE instance{};
    HBRUSH background{};
    std::string text;
    uint32_t style = 0;
    HWND parent{}; // only for WS_CHILD
    HWND owner{};  // only for top-level windows
    uint16_t id = 0;
    PixelRect rect;             // the window: parent's client pixels, screen pixels for top-level
    PixelRect insets;           // non-client widths: left, top (with the caption), right, bottom
    std::vector<HWND> children; // creation order
    std::map<std::string, uint16_t, CaselessLess> properties;
    bool hasInvalid = false;
    bool eraseWanted = false;
    PixelRect invalid; // client pixels
    bool destroying = false;
    std::unique_ptr<Surface> surface; // top-level windows only: the whole window
    std::any control;                 // the state of a stock control
    bool isDialog = false;
    bool frameDirty = false;  // the non-client area is to be drawn before the next paint
    bool drawnActive = false; // the title bar was last drawn in the active window's colours

    int clientWidth() const { return rect.right - rect.left - insets.left - insets.right; }
    int clientHeight() const { return rect.bottom - rect.top - insets.top - insets.bottom; }
};

Window* findWindow(HWND window); // null for a dead or invalid handle
// After a top-level window was shown, hidden or destroyed: the title bars whose look (active or
// not: only the active window's is) no longer matches are drawn again before the next paint.
void refreshCaptions();
std::vector<Window*> liveWindows(); // in the order of their handles
Window& desktopWindow();
const ClassRecord* findClass(const std::string& name);
std::vector<HWND>& topLevelOrder(); // bottom first

// Screen position of a window's client origin.
POINT clientOrigin(const Window& window);
// The top-level window whose surface a window draws into.
Window& topLevelOf(Window& window);
// A window is shown when it and all its parents are visible.
bool isShown(const Window& window);
// Non-client insets for a style.
PixelRect insetsForStyle(uint32_t style, bool topLevel);

// Painting bookkeeping (painting.cpp): the whole window and its children are to be drawn
// again; an area of a window's client (and of the children it covers) is invalid.
void invalidateTree(Window& window);
void invalidateArea(Window& window, PixelRect area, bool erase);
// A child went away or moved: its area of the parent is to be drawn again.
void invalidateParentArea(const Window& child);

// Called when a window is about to die, so that focus, capture and queues forget it.
void forgetWindowInput(HWND window);
void forgetWindowMessages(HWND window);
void forgetDialog(HWND window);

} // namespace win16
