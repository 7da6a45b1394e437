// The screen: composing the top-level windows' surfaces over the desktop, and screenshots.
#pragma once

#include "win16/gdi/surface.h"
#include "win16/kernel/handles.h"
#include "win16/user/shown_windows.h"

#include <string>
#include <vector>

namespace win16 {

// The desktop surface (gdi/device_target.h) with the layers painted over it, bottom first.
Surface composeScreen(const std::vector<ScreenLayer>& bottomToTop);

// The layers of the screen are the window manager's shown windows (user/shown_windows.h),
// asked afresh for every screenshot, unless another source is set (null: the window manager).
using LayerSource = std::vector<ScreenLayer> (*)();
void setLayerSource(LayerSource source);
// The screen as it is now: the shown windows over the desktop.
Surface composeShownScreen();

// PNG screenshots. Both return an empty string on success, else the reason. The file is
// written under a temporary name and renamed, so a failure never leaves half a file.
std::string screenshotScreen(const std::string& path);
std::string screenshotWindow(const std::string& path, HWND topLevel); // its whole surface

} // namespace win16
