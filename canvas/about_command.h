// `zedova about`: the module's About box over the host's main window.
#pragma once

#include <string>
#include <vector>

namespace canvas {

// `arguments` are those after "about": [--script FILE] [--screenshot FILE] [--module FILE].
// Returns the exit status and prints its own errors.
int runAbout(const std::vector<std::string>& arguments);

extern const char* const ABOUT_USAGE;

} // namespace canvas
