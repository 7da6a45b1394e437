// The signals that end a run take the temporary file being written with them: SIGINT, SIGTERM and
// SIGHUP as a cancel, and every other signal that ends a process by default.
#include "core/cancel_signals.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace core {

namespace {

// Read by the handler, so plain storage written only while the signals are held.
char temporaryPath[PATH_MAX + 1];
volatile std::sig_atomic_t temporaryRegistered = 0;
volatile std::sig_atomic_t progressLineOpen = 0;
volatile std::sig_atomic_t outputWritten = 0;

struct NamedSignal {
    int number;
    const char* name;
};

constexpr NamedSignal SIGNAL_NAMES[] = {
    {SIGINT, "INT"},       {SIGTERM, "TERM"}, {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"},
    {SIGUSR1, "USR1"},     {SIGUSR2, "USR2"}, {SIGALRM, "ALRM"}, {SIGXCPU, "XCPU"},
    {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGPIPE, "PIPE"}, {SIGPOLL, "POLL"},
    {SIGPWR, "PWR"},       {SIGSEGV, "SEGV"}, {SIGBUS, "BUS"},   {SIGFPE, "FPE"},
    {SIGILL, "ILL"},       {SIGABRT, "ABRT"}, {SIGTRAP, "TRAP"}, {SIGSYS, "SYS"},
    {SIGKILL, "KILL"},     {SIGXFSZ, "XFSZ"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "STKFLT"},
#endif
};

// The decimal digits of 0 <= value < 1000 after `text`; returns the end.
char* appendNumber(char* text, int value) {
    if (value >= 100) {
        *text++ = char('0' + value / 100);
    }
    if (value >= 10) {
        *text++ = char('0' + value / 10 % 10);
    }
    *text++ = char('0' + value % 10);
    *text = 0;
    return text;
}

bool isCancel(int number) {
    return number == SIGINT || number == SIGTERM || number == SIGHUP;
}

// Only async-signal-safe calls: unlink, strlen, memcpy, write, sigaction, raise, _exit. Not
// instrumented by the address sanitizer: the signal may come while the module runs on a stack of
// the platform's own, where the sanitizer's bookkeeping for a function that does not return
// would warn about that stack.
__attribute__((no_sanitize_address)) void onEnd(int number, siginfo_t* info, void*) {
    if (temporaryRegistered) {
        unlink(temporaryPath);
        temporaryRegistered = 0;
    }
    // Nothing to say after a broken pipe: stderr may be the pipe, and the reader has gone.
    if (number != SIGPIPE) {
        char name[16];
        const char* what = number == SIGINT    ? "zedova: cancelled"
                           : number == SIGTERM ? "zedova: terminated"
                           : number == SIGHUP  ? "zedova: hung up"
                                               : "zedova: ended by SIG";
        const char* outcome =
            outputWritten ? "; the files already written are kept\n" : "; nothing written\n";
        // One write, so that the lines of a batch's runs, which share stderr, stay whole.
        char line[112];
        size_t length = 0;
        for (const char* part : {progressLineOpen ? "\n" : "", what,
                                 isCancel(number) ? "" : signalName(number, name), outcome}) {
            const size_t size = std::strlen(part);
            std::memcpy(line + length, part, size);
            length += size;
        }
        ssize_t ignored = write(STDERR_FILENO, line, length);
        (void)ignored;
    }
    if (isCancel(number)) {
        _exit(128 + number);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
    // A fault the processor raised comes again as the handler returns to the instruction, now to
    // the default action (which a raise could not give: the fault would be reported as sent).
    const bool refaults =
        number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL;
    if (refaults && info != nullptr && info->si_code > 0) {
        return;
    }
    // Pending until the handler returns and unblocks it, then the default action ends the process.
    raise(number);
}

void handle(int number, const sigset_t& mask, bool always) {
    struct sigaction action {};
    if (!always && (sigaction(number, nullptr, &action) != 0 || action.sa_handler != SIG_DFL ||
                    (action.sa_flags & SA_SIGINFO) != 0)) {
        return; // left to whoever set it, or ignored on purpose (nohup, a parent's SIG_IGN)
    }
    action = {};
    action.sa_sigaction = onEnd;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = mask;
    sigaction(number, &action, nullptr);
}

} // namespace

const char* signalName(int number, char (&text)[16]) {
    for (const NamedSignal& known : SIGNAL_NAMES) {
        if (known.number == number) {
            return known.name;
        }
    }
    if (number == SIGRTMIN) {
        return "RTMIN";
    }
    if (number > SIGRTMIN && number <= SIGRTMAX) {
        std::memcpy(text, "RTMIN+", 6);
        appendNumber(text + 6, number - SIGRTMIN);
        return text;
    }
    appendNumber(text, number >= 0 && number < 1000 ? number : 0);
    return text;
}

void installCancelSignals() {
    // The held ones wait while one is handled, so the message and the exit status are one's.
    const sigset_t mask = cancelSignalSet();
    for (int number : CANCEL_SIGNALS) {
        handle(number, mask, true);
    }
    for (int number : ENDING_SIGNALS) {
        handle(number, mask, false);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        handle(number, mask, false);
    }
    for (int number : FAULT_SIGNALS) {
        handle(number, mask, false);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

HeldCancelSignals::HeldCancelSignals() {
    sigset_t set = cancelSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HeldCancelSignals::~HeldCancelSignals() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool HeldCancelSignals::pending() const {
    sigset_t waiting;
    sigpending(&waiting);
    const sigset_t held = cancelSignalSet();
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&held, number) == 1 && sigismember(&waiting, number) == 1) {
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
    for (int number : ENDING_SIGNALS) {
        sigaddset(&set, number);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        sigaddset(&set, number);
    }
    return set;
}

} // namespace core
