// The window manager's state record as a fresh platform makes it, with the desktop window.
#include "win16/user/window_system.h"

#include "win16/user/constants.h"
#include "win16/user/window.h"

namespace win16 {

WindowSystem makeWindowSystem() {
    WindowSystem system;
    system.classes = stockClasses();
    auto desktop = std::make_unique<Window>();
    desktop->handle = HWND(uint16_t(1));
    desktop->className = "#Desktop";
    desktop->procedure = DefWindowProc;
    desktop->background = HBRUSH(COLOR_BACKGROUND + 1);
    desktop->style = WS_VISIBLE;
    desktop->rect = {0, 0, system.screenWidth, system.screenHeight};
    system.windows.desktop = desktop->handle;
    system.windows.windows.emplace(1, std::move(desktop));
    return system;
}

} // namespace win16
