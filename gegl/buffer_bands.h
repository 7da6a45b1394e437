// Moving an operation's pixels between GEGL buffers and the memory the core runs on, in bands of
// rows: read on several threads at once, written as the run finishes them.
#pragma once

#include "canvas/finished_rows.h"

#include <gegl.h>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace zedova_gegl {

// Reads `whole` of `buffer` in `format` into `pixels` (rows `stride` bytes apart), a band of rows
// a thread on up to `threads` threads (GEGL's buffers take reads from any thread).
void readInBands(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
                 uint8_t* pixels, size_t stride, int threads);

// Writes the rows of `pixels` into `whole` of `buffer` on a thread of its own, a band at a time
// as a run finishes them, so that little is left to write once the run ends.
class BandWriter {
  public:
    BandWriter(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
               const uint8_t* pixels, size_t stride);
    ~BandWriter(); // waits for the thread, which a failed run (rows.fail()) has stopped
    BandWriter(const BandWriter&) = delete;
    BandWriter& operator=(const BandWriter&) = delete;

    void start(const canvas::FinishedRows& rows);
    // Waits for the thread; true when it wrote every row (false when the run ended first).
    bool finish();

  private:
    void writeRows(const canvas::FinishedRows& rows);

    GeglBuffer* buffer_;
    GeglRectangle whole_;
    const Babl* format_;
    const uint8_t* pixels_;
    size_t stride_;
    std::thread thread_;
    bool complete_ = false; // the thread's, read after it is joined
};

} // namespace zedova_gegl
