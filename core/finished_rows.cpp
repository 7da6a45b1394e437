// The rows of an output image a run has finished so far.
#include "core/finished_rows.h"

namespace core {

void FinishedRows::takeTurns() {
    std::lock_guard<std::mutex> guard(lock);
    turns = true;
}

void FinishedRows::finish(int32_t rows) {
    std::unique_lock<std::mutex> guard(lock);
    if (rows <= finished) {
        return;
    }
    finished = rows;
    changed.notify_all();
    if (turns) {
        // The writer's turn: until it wants rows not yet final, or stops wanting any.
        changed.wait(guard, [&] { return ended || failed || wanted > finished; });
    } else if (ahead > 0) {
        changed.wait(guard, [&] {
            return ended || failed || wanted > finished || finished - done <= ahead;
        });
    }
}

void FinishedRows::limitAhead(int32_t rows) {
    std::lock_guard<std::mutex> guard(lock);
    ahead = rows;
}

void FinishedRows::written(int32_t rows) const {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (rows <= done) {
            return;
        }
        done = rows;
    }
    changed.notify_all();
}

void FinishedRows::writerEnded() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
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
    if (!failed && finished < rows) {
        wanted = rows;
        changed.notify_all(); // the run's turn, in turns
        changed.wait(guard, [&] { return failed || finished >= rows; });
        wanted = 0;
    }
    return failed ? -1 : finished;
}

} // namespace core
