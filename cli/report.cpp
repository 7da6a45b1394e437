// Error and warning lines on stderr, each prefixed with the program's name.
#include "cli/commands.h"

#include <cstdio>

namespace canvas {

int reportError(const std::string& message, int status) {
    std::fprintf(stderr, "zedova: %s\n", message.c_str());
    return status;
}

void reportWarning(const std::string& message) {
    std::fprintf(stderr, "zedova: warning: %s\n", message.c_str());
}

} // namespace canvas
