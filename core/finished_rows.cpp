// The rows of an output image a run has finished so far.
#include "core/finished_rows.h"

namespace core {

void FinishedRows::finish(int32_t rows) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (rows <= finished) {
            return;
        }
        finished = rows;
    }
    changed.notify_all();
}

void FinishedRows::fail() {
    {
        std::lock_guard<std::mutex> guard(lock);
        failed = true;
    }
    changed.notify_all();
}

int32_t FinishedRows::waitFor(int32_t rows) const {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return failed || finished >= rows; });
    return failed ? -1 : finished;
}

} // namespace core
