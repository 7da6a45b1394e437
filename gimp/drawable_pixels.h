// A drawable's pixels to memory and back into its shadow: through libgimp's tiles as they come
// when they are already the bytes wanted, through GEGL when they need converting.
#pragma once

#include "core/finished_rows.h"

#include <libgimp/gimp.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace zedova_gimp {

// A rectangle of a drawable, in its own coordinates.
struct Area {
    gint x = 0, y = 0, width = 0, height = 0;
};

// How a drawable's pixels come across in a babl format named `name` ("R'G'B' u8", "Y u8").
struct PixelRoute {
    std::string name;
    int bytesPerPixel = 0;
    const Babl* babl = nullptr; // null: libgimp's tiles, which hold these bytes already
};

// Tiles when the drawable's own bytes are those of `name` (same encoding, and for a layer no
// colour profile, whose space GEGL would convert from); GEGL, started here, otherwise.
PixelRoute routeFor(gint32 drawable, const std::string& name, int bytesPerPixel);

// The area's pixels into `pixels`, rows `stride` bytes apart.
void readPixels(gint32 drawable, const PixelRoute& route, const Area& area, uint8_t* pixels,
                size_t stride);

// Writes rows of a result into the drawable's shadow, in bands of whole tile rows. Either all
// at once (write) or on a thread of its own while a run finishes the rows (start, then finish):
// libgimp's wire is then that thread's alone, and the run's progress goes through it.
class ShadowWriter {
  public:
    ShadowWriter(gint32 drawable, const PixelRoute& route, const Area& area, const uint8_t* pixels,
                 size_t stride);
    ~ShadowWriter(); // a thread still waiting is stopped (rows.fail()); the shadow stays as is
    ShadowWriter(const ShadowWriter&) = delete;
    ShadowWriter& operator=(const ShadowWriter&) = delete;

    void write(); // every row, on this thread
    void start(canvas::FinishedRows& rows);
    // Shown by the writing thread at its next band; from any thread.
    void progress(double fraction);
    // Waits for the thread; true when it wrote every row (false when the run ended first).
    bool finish();

  private:
    void writeRows(int32_t first, int32_t end); // rows of the area
    void showProgress();

    PixelRoute route_;
    Area area_;
    const uint8_t* pixels_;
    size_t stride_;
    GimpDrawable* tiles_ = nullptr; // for the tile route
    GeglBuffer* buffer_ = nullptr;  // for the GEGL route
    std::thread thread_;
    canvas::FinishedRows* rows_ = nullptr;
    std::atomic<bool> complete_{false};
    std::atomic<int> wanted_{-1}; // the progress in thousandths, -1 when shown
    int shown_ = -1;
};

} // namespace zedova_gimp
