// Error and warning lines on stderr, each prefixed with the program's name.
#include "cli/commands.h"

#include "win16/display/live_window.h"

#include <cstdio>

namespace core {

// Turns errors into the line and exit status a command ends with, and prints such lines on stderr.
// failureOf takes the status from the error's kind and the wording from its field or subject, the
// field winning when both are given. dialogFailureOf rewords usage errors about the display and
// leaves the others to failureOf. Both only build a Failure; reportError prints the message and
// hands the status back, so a caller can report and return in one statement.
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

Failure dialogFailureOf(const Error& error, bool scripted) {
    if (error.kind != ErrorKind::usage) {
        return failureOf(error);
    }
    if (error.field == "live") {
        return {scripted ? "--live does not go with --script: a script runs the dialog headless"
                         : "--live: " + error.message,
                EXIT_USAGE};
    }
    if (error.field == "headless") {
        return {"--headless needs --script FILE: only a script can answer a headless dialog",
                EXIT_USAGE};
    }
    if (error.field == "screenshot") {
        return {"--screenshot goes with --script", EXIT_USAGE};
    }
    if (error.field.empty()) { // no display to show it on
        return {error.message + "; give --script FILE to run it headless", EXIT_USAGE};
    }
    // A usage error on another field keeps the general form, "--field message", and still exits 2
    // because failureOf maps its kind so.
    return failureOf(error);
}

void reportLiveWindowNotice() {
    if (const std::string notice = win16::liveWindowNotice(); !notice.empty()) {
        reportWarning("--scale: " + notice);
    }
}

int reportError(const std::string& message, int status) {
    std::fprintf(stderr, "zedova: %s\n", message.c_str());
    return status;
}

void reportWarning(const std::string& message) {
    std::fprintf(stderr, "zedova: warning: %s\n", message.c_str());
}

} // namespace core
