// The rows of an output image a run has finished so far, for a writer on another thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace core {

// Rows are finished from the top: once rows [0, n) are, none of their bytes changes again. The
// run says how far it got, or that it ended without an image; a writer waits for the rows it
// needs next.
//
// In turns (takeTurns(), before the run), the run and the writer never work at once: finish()
// that gives the writer the rows it waits for returns once the writer waits again (or has
// ended), so that a run of one thread encodes its rows as it goes, between its tiles, without a
// second busy thread and without holding the whole image for a write after the run.
class FinishedRows {
  public:
    void takeTurns();
    void finish(int32_t rows); // rows [0, rows) are final; a smaller count than before is kept
    void fail();               // no more rows come
    void writerEnded();        // the writer waits for no more rows (it finished or failed)
    // While the writer works, a run that has finished more than `rows` rows beyond those written
    // waits in finish(), so that the rows held between the two stay within that many: the
    // writer's memory bound. Never while the writer waits for rows, so neither waits on the other.
    void limitAhead(int32_t rows);
    // The writer is done with rows [0, rows) (their memory given back: releaseRows).
    void written(int32_t rows) const;
    // Waits until rows [0, rows) are final; returns how many are (at least `rows`), or -1 when
    // the run failed.
    int32_t waitFor(int32_t rows) const;

  private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    int32_t finished = 0;
    bool failed = false;
    bool turns = false;
    bool ended = false;
    mutable int32_t wanted = 0; // by the writer, waiting; 0 while it works
    mutable int32_t done = 0;   // by the writer
    int32_t ahead = 0;          // the most finished beyond `done` while the writer works; 0: any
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
