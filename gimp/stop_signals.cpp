// SIGINT, SIGTERM and SIGHUP noted for the module's cancel query while a run lasts.
#include "gimp/stop_signals.h"

namespace zedova_gimp {

namespace {

constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t stopRequested = 0;

void noteStop(int) {
    stopRequested = 1;
}

} // namespace

StopSignals::StopSignals() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = &noteStop;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) {
        sigaction(SIGNALS[i], &action, &previous_[i]);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) {
        sigaction(SIGNALS[i], &previous_[i], nullptr);
    }
}

bool StopSignals::arrived() {
    return stopRequested != 0;
}

} // namespace zedova_gimp
