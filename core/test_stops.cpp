// A test's way to catch the program at a known moment of a run.
#include "core/test_stops.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace core {

void stopForTest(const char* moment) {
    const char* wanted = std::getenv("ZEDOVA_TEST_STOP_AT");
    if (!wanted || std::strcmp(wanted, moment) != 0) {
        return;
    }
    const char* signal = std::getenv("ZEDOVA_TEST_STOP_SIGNAL");
    const int number = signal ? std::atoi(signal) : 0;
    raise(number > 0 && number < NSIG ? number : SIGSTOP);
}

} // namespace core
