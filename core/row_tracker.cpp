// Which rows of a run's destination are final.
#include "core/row_tracker.h"

#include <cstring>

namespace core {

namespace {

// Plane `plane` of the `columns` pixels from `firstColumn` of rows [firstRow, endRow), from
// `from` to `to` (same geometry).
template <typename Sample>
void copyPlaneSamples(const PixelView& from, const PixelView& to, int16_t plane, int32_t firstRow,
                      int32_t endRow, int32_t firstColumn, int32_t columns) {
    // Steps count samples, not bytes, and one offset serves both views, so they must agree in
    // planes and sample size; only the strides may differ.
    const size_t step = size_t(from.planes);
    const size_t first = (size_t(firstColumn) * step + size_t(plane)) * sizeof(Sample);
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint8_t* in = from.pixels + size_t(row) * from.stride + first;
        uint8_t* out = to.pixels + size_t(row) * to.stride + first;
        for (size_t column = 0; column < size_t(columns); ++column) {
            Sample value;
            // memcpy with a constant size reads a 16-bit sample at any address, where a cast
            // pointer would need an even one.
            std::memcpy(&value, in + column * step * sizeof(Sample), sizeof(Sample));
            std::memcpy(out + column * step * sizeof(Sample), &value, sizeof(Sample));
        }
    }
}

} // namespace

void copyPlane(const PixelView& from, const PixelView& to, int16_t plane, int32_t firstRow,
               int32_t endRow, int32_t firstColumn, int32_t columns) {
    if (from.bytesPerSample == 2) {
        copyPlaneSamples<uint16_t>(from, to, plane, firstRow, endRow, firstColumn, columns);
    } else {
        copyPlaneSamples<uint8_t>(from, to, plane, firstRow, endRow, firstColumn, columns);
    }
}

// The member order in the class matters: top and bottom are set before columnsDone takes its size
// from them. An alphaPlane of -1 means no plane is put back.
RowTracker::RowTracker(const PixelView& source, const PixelView& dest, const Rect16& selection,
                       bool alphaIsMask, FinishedRows* rows)
    : source(source), dest(dest), top(selection.top), bottom(selection.bottom),
      left(selection.left), width(selection.right - selection.left), frontier(selection.top),
      alphaPlane(alphaIsMask && source.hasAlpha ? int16_t(source.planes - 1) : int16_t(-1)),
      rows(rows), columnsDone(size_t(bottom - top), 0) {
    copyOutside(0, top);
    // With top equal to bottom no tile can ever move the frontier, so the rows below are copied
    // here and announce() reports the whole height.
    if (frontier == bottom) {
        copyOutside(bottom, dest.height); // nothing selected
    }
    announce();
}

// One byte offset serves both views, so source and destination must share the stride; row padding
// is copied along.
void RowTracker::copyOutside(int32_t from, int32_t to) const {
    if (!rows) {
        return;
    }
    const size_t pixelBytes = size_t(dest.planes) * size_t(dest.bytesPerSample);
    for (int32_t row = from; row < to; ++row) {
        const size_t at = size_t(row) * dest.stride;
        if (row < top || row >= bottom) {
            std::memcpy(dest.pixels + at, source.pixels + at, dest.stride);
            continue;
        }
        // With left 10, width 20 and 3 one-byte planes, bytes 0 to 29 and those from 90 to the end
        // of the stride are copied; the sampled bytes 30 to 89 stay.
        const size_t before = size_t(left) * pixelBytes;
        const size_t after = size_t(left + width) * pixelBytes;
        std::memcpy(dest.pixels + at, source.pixels + at, before);
        std::memcpy(dest.pixels + at + after, source.pixels + at + after, dest.stride - after);
    }
}

// The alpha copy runs before the lock is taken, so threads do not wait for each other's copies.
// Report each pixel once: a repeated tile would count twice and finish its rows early.
void RowTracker::sampled(int32_t destRow, int32_t tileRows, int32_t destColumn, int32_t columns) {
    if (alphaPlane >= 0) {
        copyPlane(source, dest, alphaPlane, destRow, destRow + tileRows, destColumn, columns);
    }
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t row = destRow; row < destRow + tileRows; ++row) {
        columnsDone[size_t(row - top)] += columns;
    }
    const int32_t from = frontier;
    // Only an unbroken run of full rows moves the frontier: if rows 4 and 5 fill before row 3, it
    // waits at 3 and then jumps to 6.
    while (frontier < bottom && columnsDone[size_t(frontier - top)] >= width) {
        ++frontier;
    }
    if (frontier > from) {
        if (left > 0 || width < dest.width) {
            copyOutside(from, frontier);
        }
        if (frontier == bottom) {
            copyOutside(bottom, dest.height);
        }
        // Called with the lock held, so the reported rows only grow; finish() must not lead back
        // into sampled(), which would lock the same mutex again.
        announce();
    }
}

void RowTracker::announce() const {
    if (rows) {
        rows->finish(frontier < bottom ? frontier : dest.height);
    }
}

} // namespace core
