// `zedova about`: the module's About box over the host's main window.
#pragma once

#include "cli/command_line.h"

namespace core {

// Its options: --script, --screenshot, --module, --live and --headless. Returns the exit status
// and prints its own errors.
int runAbout(const CommandLine& line);

} // namespace core
