// The signals that end a run take the temporary file being written with them: SIGINT, SIGTERM and
// SIGHUP as a cancel, and every other signal that ends a process by default.
#pragma once

#include <signal.h>

namespace core {

// The signals that cancel a run: a line on stderr and exit with 128 + the number.
constexpr int CANCEL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Other signals from outside the process that end it by default (the real-time ones too); each
// ends it as it would have, once the temporary is gone.
constexpr int ENDING_SIGNALS[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE, SIGPOLL, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The process's own faults: never held, handled the same way.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The signals held by HeldCancelSignals: the cancel and ending ones, real-time ones included.
sigset_t cancelSignalSet();

// From now on each cancel signal removes the registered temporary file, says on stderr that
// nothing was written (or that the outputs already written are kept) and exits with 128 + its
// number (130, 143, 129). Each ending or fault signal whose action is still the default removes
// it too, says the same with the signal's name, and then takes its default action, so that the
// process ends by that signal (one that another handler or an ignore took is left to them; a
// broken pipe says nothing). SIGXFSZ is ignored, so a file-size limit shows as a write failing
// with EFBIG instead of a kill.
void installCancelSignals();

// The held signals wait while an object of this lives (they stay pending, not lost), so that
// making a temporary file and registering it, or renaming it and forgetting it, is one step.
class HeldCancelSignals {
  public:
    HeldCancelSignals();
    ~HeldCancelSignals();
    HeldCancelSignals(const HeldCancelSignals&) = delete;
    HeldCancelSignals& operator=(const HeldCancelSignals&) = delete;
    // True when one of them arrived while held.
    bool pending() const;

  private:
    sigset_t previous_; // the mask before
};

// The temporary file a signal removes; one at a time. Call while the signals are held.
void registerTemporary(const char* path);
void forgetTemporary();

// An output has replaced its target: from now on a signal says so instead of "nothing written".
void noteOutputWritten();

// Whether a progress bar's line is open on stderr, so that a cancel message starts a line.
void noteProgressLine(bool open);

// "QUIT", "SEGV", "RTMIN+3": the name of a signal without its SIG, for messages, written into
// `text` (a number for one without a name). Safe in a signal handler.
const char* signalName(int number, char (&text)[16]);

} // namespace core
