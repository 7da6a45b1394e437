// SIGINT, SIGTERM and SIGHUP end a run at once, taking the temporary file being written with them.
#include "core/cancel_signals.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace canvas {

namespace {

// Read by the handler, so plain storage written only while the signals are held.
char temporaryPath[PATH_MAX + 1];
volatile std::sig_atomic_t temporaryRegistered = 0;
volatile std::sig_atomic_t progressLineOpen = 0;
volatile std::sig_atomic_t outputWritten = 0;

template <size_t N>
void say(const char (&text)[N]) {
    ssize_t ignored = write(STDERR_FILENO, text, N - 1);
    (void)ignored;
}

// Only async-signal-safe calls: unlink, strlen, memcpy, write, _exit. Not instrumented by the
// address sanitizer: the signal may come while the module runs on a stack of the platform's own,
// where the sanitizer's bookkeeping for a function that does not return would warn about that
// stack.
__attribute__((no_sanitize_address)) void onCancel(int number) {
    if (temporaryRegistered) {
        unlink(temporaryPath);
    }
    if (progressLineOpen) {
        say("\n");
    }
    // One write, so that the lines of a batch's runs, which share stderr, stay whole.
    const char* what = number == SIGINT    ? "zedova: cancelled"
                       : number == SIGTERM ? "zedova: terminated"
                                           : "zedova: hung up";
    const char* outcome =
        outputWritten ? "; the files already written are kept\n" : "; nothing written\n";
    char line[96];
    size_t length = 0;
    for (const char* part : {what, outcome}) {
        const size_t size = std::strlen(part);
        std::memcpy(line + length, part, size);
        length += size;
    }
    ssize_t ignored = write(STDERR_FILENO, line, length);
    (void)ignored;
    _exit(128 + number);
}

} // namespace

void installCancelSignals() {
    struct sigaction action {};
    action.sa_handler = onCancel;
    // The other two wait while one is handled, so the message and the exit status are one's.
    action.sa_mask = cancelSignalSet();
    for (int number : CANCEL_SIGNALS) {
        sigaction(number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

HeldCancelSignals::HeldCancelSignals() {
    sigset_t set = cancelSignalSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

HeldCancelSignals::~HeldCancelSignals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

bool HeldCancelSignals::pending() const {
    sigset_t waiting;
    sigpending(&waiting);
    for (int number : CANCEL_SIGNALS) {
        if (sigismember(&waiting, number)) {
            return true;
        }
    }
    return false;
}

void noteOutputWritten() {
    outputWritten = 1;
}

void registerTemporary(const char* path) {
    size_t length = std::strlen(path);
    if (length > PATH_MAX) {
        return; // longer than any path the system opens; nothing was made under it
    }
    std::memcpy(temporaryPath, path, length + 1);
    temporaryRegistered = 1;
}

void forgetTemporary() {
    temporaryRegistered = 0;
}

void noteProgressLine(bool open) {
    progressLineOpen = open ? 1 : 0;
}

sigset_t cancelSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : CANCEL_SIGNALS) {
        sigaddset(&set, number);
    }
    return set;
}

} // namespace canvas
