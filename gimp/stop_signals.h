// SIGINT, SIGTERM and SIGHUP during a run: the module's cancel query answers them.
#pragma once

#include <signal.h>

namespace zedova_gimp {

// While an object of this lives the three signals only note that they came (instead of
// libgimp's handlers, which end the plug-in at once); the previous handlers come back after.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // True once one of them has come since the object was made.
    static bool arrived();

  private:
    struct sigaction previous_[3];
};

} // namespace zedova_gimp
