// SIGINT, SIGTERM and SIGHUP end a run at once, taking the temporary file being written with them.
#pragma once

#include <signal.h>

namespace canvas {

// The signals that cancel a run, and the set of them.
constexpr int CANCEL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t cancelSignalSet();

// From now on each of the three signals removes the registered temporary file, says on stderr
// that nothing was written (or that the outputs already written are kept) and exits with 128 + its
// number (130, 143, 129). SIGXFSZ is ignored, so a file-size limit shows as a write failing with
// EFBIG instead of a kill.
void installCancelSignals();

// The three signals wait while an object of this lives (they stay pending, not lost), so that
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

} // namespace canvas
