// The shown top-level windows for a display, and the word that one has left the screen.
#include "win16/user/shown_windows.h"

#include "win16/user/constants.h"
#include "win16/user/queue.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

namespace win16 {

std::vector<ScreenLayer> shownWindows() {
    std::vector<ScreenLayer> layers;
    for (HWND handle : topLevelOrder()) {
        const Window* window = findWindow(handle);
        if (window && (window->style & WS_VISIBLE) && window->surface) {
            layers.push_back({handle, window->surface.get(), window->rect.left, window->rect.top,
                              window->isDialog});
        }
    }
    return layers;
}

void setScreenListener(ScreenListener listener) {
    windowSystem().screenListener = listener;
}

void windowLeftScreen() {
    if (ScreenListener listener = windowSystem().screenListener; listener != nullptr) {
        listener();
    }
}

} // namespace win16
