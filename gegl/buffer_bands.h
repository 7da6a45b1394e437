// Moving an operation's pixels between GEGL buffers and the memory the core runs on, in bands of
// rows: read on several threads at once, written as the run finishes them.
#pragma once

#include "core/finished_rows.h"

#include <gegl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace zedova_gegl {

// Reads `whole` of `buffer` in `format` into `pixels` (rows `stride` bytes apart), a band of rows
// a thread on up to `threads` threads (GEGL's buffers take reads from any thread).
void readInBands(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
                 uint8_t* pixels, size_t stride, int threads);

// Writes the rows of `pixels` into `whole` of `buffer` on threads of its own, a band at a time
// as a run finishes them; what is left when the run ends, `finish` writes on several threads.
class BandWriter {
  public:
    BandWriter(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
               const uint8_t* pixels, size_t stride);
    ~BandWriter(); // waits for the thread, which a failed run (rows.fail()) has stopped
    BandWriter(const BandWriter&) = delete;
    BandWriter& operator=(const BandWriter&) = delete;

    // `followers` threads take the bands in turn, each as soon as the run has finished its rows.
    void start(const core::FinishedRows& rows, int followers = 1);
    // Once the run has ended (every row finished, or the rows failed): writes the bands left on
    // up to `threads` threads with the writer's and waits for it; true when every row is written.
    bool finish(int threads = 1);

  private:
    // Takes the next band not yet taken, [first, end); false when none is left.
    bool takeBand(int32_t& first, int32_t& end);
    void writeBand(int32_t first, int32_t end);
    void follow(const core::FinishedRows& rows); // a following thread

    GeglBuffer* buffer_;
    GeglRectangle whole_;
    const Babl* format_;
    const uint8_t* pixels_;
    size_t stride_;
    int32_t bands_;
    std::atomic<int32_t> nextBand_{0};
    std::atomic<bool> failed_{false};
    const core::FinishedRows* rows_ = nullptr;
    std::vector<std::thread> followers_;
};

} // namespace zedova_gegl
