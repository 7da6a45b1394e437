// Which rows of a run's destination are final, counted as the tiles that cover them are
// sampled, for a writer that writes them as they come.
#pragma once

#include "core/finished_rows.h"
#include "core/host_records.h"
#include "core/image_filter.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace core {

// Plane `plane` of the `columns` pixels from `firstColumn` of rows [firstRow, endRow), from
// `from` to `to` (same geometry): how the alpha plane that is the mask goes back over sampled
// pixels.
void copyPlane(const PixelView& from, const PixelView& to, int16_t plane, int32_t firstRow,
               int32_t endRow, int32_t firstColumn, int32_t columns);

// Counts the sampled columns of each row of the selection, from any thread, and finishes the
// rows from the top as they are complete: the alpha plane that is the mask goes back over
// them, then `rows` hears of them. The pixels outside the selection are the source's: without
// `rows` the caller copies them before the run; with it they are copied here as their rows
// become final (the rows above the selection at once, those below once the selection's last
// row is), so that a destination written as the run goes is not made whole at its start.
class RowTracker {
  public:
    RowTracker(const PixelView& source, const PixelView& dest, const Rect16& selection,
               bool alphaIsMask, FinishedRows* rows);

    // A tile's pixels are final: its alpha goes back over it here, on the thread that sampled
    // it, before its rows may be announced.
    void sampled(int32_t destRow, int32_t tileRows, int32_t destColumn, int32_t columns);

  private:
    void announce() const;
    // The source's pixels outside the selection into rows [from, to) of the destination.
    void copyOutside(int32_t from, int32_t to) const;

    const PixelView source, dest;
    const int32_t top, bottom, left, width;
    int32_t frontier; // the first row not final
    const int16_t alphaPlane;
    FinishedRows* const rows;
    std::mutex lock;
    std::vector<int32_t> columnsDone; // of rows top .. bottom - 1
};

} // namespace core
