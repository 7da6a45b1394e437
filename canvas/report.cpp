// Error and warning lines on stderr, each prefixed with the program's name.
#include "canvas/commands.h"

#include <cinttypes>
#include <cstdio>

namespace canvas {

// Prints messages to stderr and builds the text for a protection fault. reportError() gives back
// the status it was passed, so a command can report and return in one statement. The fault text is
// cut at 159 characters.
int reportError(const std::string& message, int status) {
    std::fprintf(stderr, "zedova: %s\n", message.c_str());
    return status;
}

void reportWarning(const std::string& message) {
    std::fprintf(stderr, "zedova: warning: %s\n", message.c_str());
}

std::string protectionFaultText(const std::string& moduleName,
                                const win16::ProtectionFault& fault) {
    char text[160];
    std::snprintf(
        text, sizeof text, "%s made a protection fault (far pointer %04X:%04X, %" PRIu32 " bytes)",
        moduleName.c_str(), fault.pointer.selector(), fault.pointer.offset(), fault.bytes);
    return text;
}

} // namespace canvas
