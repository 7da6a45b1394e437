// A drawable's pixels to memory and back into its shadow, through libgimp's tiles: as they come
// when they are already the bytes wanted, converted by babl on this side when not.
#pragma once

#include "core/finished_rows.h"

#include <libgimp/gimp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zedova_gimp {

// A rectangle of a drawable, in its own coordinates.
struct Area {
    gint x = 0, y = 0, width = 0, height = 0;
};

// How a drawable's pixels come across in a babl format named `name` ("R'G'B' u8", "Y u8").
// They always cross libgimp's wire as the drawable's own bytes, in its tiles; where those are
// not `name`'s, babl converts them on this side, a band of tile rows at a time.
struct PixelRoute {
    std::string name;
    int bytesPerPixel = 0;
    const Babl* babl = nullptr; // `name` in the drawable's space; null: its own bytes are these
    const Babl* own = nullptr;  // the drawable's own format, where babl converts
    int ownBytesPerPixel = 0;
};

// The drawable's own bytes when they are those of `name` (the same encoding); otherwise a
// conversion (babl started here) to `name`'s encoding in the drawable's own colour space (a
// layer's is its image's profile), so that only the encoding changes and no colour is clipped
// to sRGB.
PixelRoute routeFor(gint32 drawable, const std::string& name, int bytesPerPixel);

// The area's pixels into `pixels`, rows `stride` bytes apart, a band of tile rows at a time
// from the top. After each band, `arrived` (if any) is told how many rows of the area are in;
// the read stops where it returns false.
void readPixels(gint32 drawable, const PixelRoute& route, const Area& area, uint8_t* pixels,
                size_t stride, const std::function<bool(int32_t rows)>& arrived = {});

// The pixels of a float drawable as it holds them (its own format, exactly), for a result that
// is computed at 16 bits: where the filter left a pixel as it was, the drawable's own value is
// written back instead of its 16-bit rounding, so values beyond 0..1 and float precision stay.
struct KeptPixels {
    const Babl* format = nullptr; // the drawable's own
    int bytesPerPixel = 0;
    std::vector<uint8_t> pixels;     // the area's, rows `width * bytesPerPixel` apart
    bool beyondRange = false;        // a sample lies outside 0..1 (a 16-bit sample clips it)
    const uint8_t* source = nullptr; // the 16-bit pixels the run read, as the result's rows
};

// Reads the area of a drawable whose precision is float (half, single or double) once: its own
// pixels into `kept` and, converted, the run's into `pixels` as readPixels does; the 16-bit
// route `route` tells which samples the run sees, to find values it cannot hold.
bool isFloatDrawable(gint32 drawable);
void readKeptPixels(gint32 drawable, const PixelRoute& route, const Area& area, KeptPixels& kept,
                    uint8_t* pixels, size_t stride);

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

    // From here on, result pixels equal to the source's 16-bit pixels are written as `kept`'s
    // own (which must outlive the writer); a converting route only.
    void keep(const KeptPixels& kept) { kept_ = &kept; }
    // Pixels written from the result rather than kept.
    size_t moved() const { return moved_; }

    void write(); // every row, on this thread
    // With `first`, the thread does that before it writes: the wire is one, so a read of the
    // source that the run waits on row by row goes on the same thread.
    void start(core::FinishedRows& rows, std::function<void()> first = {});
    // Shown by the writing thread at its next band; from any thread.
    void progress(double fraction);
    // Waits for the thread; true when it wrote every row (false when the run ended first).
    bool finish();

  private:
    void writeRows(int32_t first, int32_t end); // rows of the area
    // The rows in the drawable's own format, into converted_ (pixels kept where `kept_` says).
    void convertRows(const Area& rows, int32_t first);
    void showProgress();

    PixelRoute route_;
    Area area_;
    const uint8_t* pixels_;
    size_t stride_;
    GimpDrawable* tiles_ = nullptr;
    std::thread thread_;
    core::FinishedRows* rows_ = nullptr;
    std::atomic<bool> complete_{false};
    std::atomic<int> wanted_{-1}; // the progress in thousandths, -1 when shown
    int shown_ = -1;
    const KeptPixels* kept_ = nullptr;
    std::vector<uint8_t> converted_; // a band in the drawable's own format
    size_t moved_ = 0;
};

} // namespace zedova_gimp
