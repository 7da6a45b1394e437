// Error and warning lines on stderr, each prefixed with the program's name.
#include "cli/commands.h"

#include <cstdio>

namespace core {

Failure failureOf(const Error& error, const std::string& subject) {
    int status = EXIT_FAILED;
    switch (error.kind) {
    case ErrorKind::usage:
    case ErrorKind::value:
        status = EXIT_USAGE;
        break;
    case ErrorKind::cancelled:
        status = EXIT_CANCELLED;
        break;
    default:
        break;
    }
    // The run's fields are the options of the same names.
    if (!error.field.empty()) {
        return {"--" + error.field + " " + error.message, status};
    }
    return {subject.empty() ? error.message : subject + ": " + error.message, status};
}

int reportError(const std::string& message, int status) {
    std::fprintf(stderr, "zedova: %s\n", message.c_str());
    return status;
}

void reportWarning(const std::string& message) {
    std::fprintf(stderr, "zedova: warning: %s\n", message.c_str());
}

} // namespace core
