// The rows of an output image a run has finished so far, for a writer on another thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace core {

// Rows are finished from the top: once rows [0, n) are, none of their bytes changes again. The
// run says how far it got, or that it ended without an image; a writer waits for the rows it
// needs next.
class FinishedRows {
  public:
    void finish(int32_t rows); // rows [0, rows) are final; a smaller count than before is kept
    void fail();               // no more rows come
    // Waits until rows [0, rows) are final; returns how many are (at least `rows`), or -1 when
    // the run failed.
    int32_t waitFor(int32_t rows) const;

  private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    int32_t finished = 0;
    bool failed = false;
};

// For a writer of an image `height` rows high: rows->waitFor(wanted), or `height` when there is
// no `rows` (the image is whole).
inline int32_t awaitRows(const FinishedRows* rows, int32_t wanted, int32_t height) {
    return rows ? rows->waitFor(wanted) : height;
}

// What a writer returns when the run it waited on failed.
inline constexpr const char* RUN_ENDED = "the run ended before the image was complete";

// Whether the run a writer waited on failed.
inline bool runEnded(const FinishedRows* rows) {
    return rows && rows->waitFor(0) < 0;
}

} // namespace core
