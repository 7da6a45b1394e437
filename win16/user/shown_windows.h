// What the window manager tells a display: the shown top-level windows, and when one leaves.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

#include <vector>

namespace win16 {

// One top-level window on the screen: its surface with its top-left corner at (x, y) in
// screen pixels (may lie partly off the screen).
struct ScreenLayer {
    HWND window{};
    const Surface* surface = nullptr;
    int x = 0;
    int y = 0;
    bool dialog = false; // made by the dialog manager (a dialog box or a message box)
};

// The shown top-level windows, bottom to top, as they are now.
std::vector<ScreenLayer> shownWindows();

// A top-level window has left the screen (destroyed or hidden): no drawing tells of that, so
// a display that shows the screen listens here.
using ScreenListener = void (*)();
void setScreenListener(ScreenListener listener); // null: nobody is told

} // namespace win16
