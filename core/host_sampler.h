// Service 16 for the tiles of a run's destination, sampled by the host on its worker threads.
#pragma once

#include "core/deep_resample.h"
#include "core/host_records.h"
#include "core/image_filter.h"
#include "core/map_copy.h"
#include "core/module_view.h"
#include "core/opaque_tiles.h"
#include "core/resample.h"
#include "core/source_rows.h"
#include "core/tile_workers.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace core {

// Told, on the thread that sampled it, that a tile's pixels are final: destination rows
// [row, row + rows) of columns [column, column + columns).
using TileSampled = std::function<void(int32_t row, int32_t rows, int32_t column, int32_t columns)>;

// The source rows a tile reads: up to the last row any of its map's positions reaches, with the
// taps of every interpolation below it (bicubic reaches two rows past the position's whole row,
// and a position rounded to 1/256 pixel may pass into the next), and its own rows (where the
// mask's alpha is copied back from). The end, exclusive, clamped to the image's `height`.
int32_t sourceRowsNeeded(const MapEntry* map, size_t entries, int32_t originRow, int32_t destRow,
                         int32_t tileRows, int32_t height);

// The source rows a tile reads from the top: from the first row any of its map's positions
// reaches, less the taps above it (bicubic reaches one row above the position's whole row, and
// a position rounded to 1/256 pixel may pass into the one before), and its own rows. The first
// such row, clamped to 0.
int32_t sourceRowsFrom(const MapEntry* map, size_t entries, int32_t originRow, int32_t destRow);

// How many rows above its own a tile of a run with `record` over a `width` x `height` selection
// may read at most. The module maps a destination pixel at distance d from the ripple's centre
// (d in eighths of a pixel, index n) through its mode's table, in a frame where the shorter side
// is stretched to the longer, L, and the ripple ends at R = L / 2 (edge(n) = 1 - n / R, 0
// beyond); the mapped rows of a wide selection are scaled back by height / width, at most 1,
// and a mask's weight (0..1) only shrinks any move:
// - pond shifts both axes by table[n] = edge(n) x wave(n) x amount pixels, edge in 0..1 and
//   wave = 1 - cos in 0..2, so by at most 2 |amount| pixels;
// - out scales the offset from the centre by (n - g) / n with g = edge x wave x 2 amount
//   eighths of a pixel, moving the pixel by d x g / n, that is g / 8 <= |amount| / 2 pixels
//   (twice that here, for the distance index approximating 8 d from below); the centre
//   itself, where n is 0 and the quotient saturates, has no offset to scale;
// - around turns the offset by the table's whole steps of the angle edge x wave x amount / 57
//   radians, at most 2 edge |amount| / 57, which moves the pixel by at most d times that:
//   2 |amount| / 57 x d (R - d) / R <= |amount| / 57 x R / 2 = |amount| x L / 228 pixels
//   (a tenth more here, for the distance index again).
// Three rows more cover the rounding of the fixed-point products.
int32_t sourceReach(const ParameterRecord& record, int32_t width, int32_t height);

// The host samples every plane of a tile on its worker threads, from the image in the caller's
// memory into the caller's destination. A request that is not for a destination tile (the live
// preview draws into the module's own memory) is left to the caller. With `arriving`, each tile
// first waits until the source rows it reads have arrived; a source that failed, or a wait
// abandoned, fails the tile, and error() tells why. A wait on the thread that made the sampler
// (the module's, which answers the cancel query) asks `cancelled` as it waits.
class HostSampler {
  public:
    HostSampler(const PixelView& source, const PixelView& dest, const ModuleView& view, bool deep,
                int16_t alphaPlane, const OpaqueRows* opaque, TileWorkers& workers,
                TileSampled sampled, SourceRows* arriving = nullptr,
                std::function<bool()> cancelled = {});
    ~HostSampler();
    HostSampler(const HostSampler&) = delete;
    HostSampler& operator=(const HostSampler&) = delete;

    // False when the request is not for a destination tile; raises when it lies outside the
    // image, or (on the module's thread) when the source rows it waited for never came.
    bool sample(const ResampleRequest& request);
    // The source's failure that stopped a tile, if any.
    std::optional<Error> error() const;
    // With a source that gives rows back (SourceRows::setGiveBack), tiles of the walk, whose
    // tops never go up, read no source row more than `rows` above their own (sourceReach;
    // negative: none is given back). Rows above every tile still to come and every tile in
    // flight go back as the walk moves down; a tile that would read one fails the run.
    // The decoder is held back while it is more than twice the reach and a few tile rows (at
    // least 32 MB of rows) ahead of the rows given back.
    void setReach(int32_t rows);

  private:
    struct TileJob;
    struct TileKey {
        int64_t destRow = -1;
        int64_t destColumn = -1;
        int64_t originRow = -1;
        int64_t originColumn = -1;
        int64_t rows = -1;
        int64_t columns = -1;
        int64_t option = -1;
        int64_t map = -1;

        bool operator==(const TileKey&) const = default;
    };

    TileJob* takeJob();
    void giveBack(TileJob* job);
    void awaitSource(const DeepTile& tile);
    void giveBackAbove(int32_t destRow, int32_t firstRowRead);
    void finished(int32_t firstRowRead);
    void sampleTile(const DeepTile& tile, SamplePlan& plan) const;

    const ModuleView& view;
    bool deep;
    const OpaqueRows* opaque; // of an 8-bit source weighted by alpha, when the run may use it
    TileWorkers& workers;
    TileSampled sampled;
    SourceRows* arriving; // null: the source is whole
    std::function<bool()> cancelled;
    std::thread::id moduleThread;
    std::vector<SamplePlan> plans; // one a worker
    DeepImage source;
    DeepImage dest;
    TileKey lastKey; // none yet
    std::mutex spareLock;
    std::vector<std::unique_ptr<TileJob>> jobs; // all made, on the module's thread only
    std::vector<TileJob*> spare;
    int32_t reach = -1;
    std::mutex flightLock;
    std::multiset<int32_t> inFlight; // the first source row each queued tile reads
    mutable std::mutex errorLock;
    std::optional<Error> failure;
};

} // namespace core
