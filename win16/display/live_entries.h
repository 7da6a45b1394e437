// What the live window's own library (SDL2 and the display's libraries behind it) gives the
// platform library, which loads it beside itself when the first window opens.
#pragma once

#include "win16/display/live_window.h"

#include <string>

namespace win16 {

// The library's file name, and its calls behind those of live_window.h.
constexpr const char* LIVE_LIBRARY = "libwin16live.so";

struct LiveEntries {
    std::string (*open)(const std::string& title, const LiveWindowOptions& options);
    void (*close)();
    bool (*closed)();
    std::string (*notice)();
};

// The library's one export, found by this name.
extern "C" const LiveEntries* win16LiveEntries();

} // namespace win16
