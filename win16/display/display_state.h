// Inside the display: what it keeps between calls, owned by the platform (win16/platform.h).
// The live window's own record (live_state.h) lives in the live window's library: it is a real
// window of the process, closed when the platform is reset.
#pragma once

#include "win16/display/screen.h"

namespace win16 {

struct DisplayState {
    LayerSource layerSource = nullptr; // null: the window system's shown windows
};

// The installed platform's display part (defined with the platform, win16/platform.cpp);
// hidden, called only inside the library.
[[gnu::visibility("hidden")]] DisplayState& displayState();

} // namespace win16
