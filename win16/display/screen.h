// The screen: composing the top-level windows' surfaces over the desktop, and screenshots.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"

#include <string>
#include <vector>

namespace win16 {

// One top-level window on the screen: its surface with its top-left corner at (x, y) in
// screen pixels (may lie partly off the screen).
struct ScreenLayer {
    HWND window{};
    const Surface* surface = nullptr;
    int x = 0;
    int y = 0;
};

// The desktop surface (gdi/device_target.h) with the layers painted over it, bottom first.
Surface composeScreen(const std::vector<ScreenLayer>& bottomToTop);

// The window manager tells the display which windows are shown, bottom to top; it is asked
// afresh for every screenshot.
using LayerSource = std::vector<ScreenLayer> (*)();
void setLayerSource(LayerSource source);
// The screen as it is now: the shown windows over the desktop.
Surface composeShownScreen();

// The window manager says when a top-level window has left the screen (destroyed or
// hidden): no drawing tells of that, so a display that shows the screen is told here.
using ScreenListener = void (*)();
void setScreenListener(ScreenListener listener); // null: nobody is told
void windowLeftScreen();

// PNG screenshots. Both return an empty string on success, else the reason. The file is
// written under a temporary name and renamed, so a failure never leaves half a file.
std::string screenshotScreen(const std::string& path);
std::string screenshotWindow(const std::string& path, HWND topLevel); // its whole surface

} // namespace win16
