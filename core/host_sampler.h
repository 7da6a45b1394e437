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
                TileSampled sampled, const SourceRows* arriving = nullptr,
                std::function<bool()> cancelled = {});
    ~HostSampler();
    HostSampler(const HostSampler&) = delete;
    HostSampler& operator=(const HostSampler&) = delete;

    // False when the request is not for a destination tile; raises when it lies outside the
    // image, or (on the module's thread) when the source rows it waited for never came.
    bool sample(const ResampleRequest& request);
    // The source's failure that stopped a tile, if any.
    std::optional<Error> error() const;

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
    void sampleTile(const DeepTile& tile, SamplePlan& plan) const;

    const ModuleView& view;
    bool deep;
    const OpaqueRows* opaque; // of an 8-bit source weighted by alpha, when the run may use it
    TileWorkers& workers;
    TileSampled sampled;
    const SourceRows* arriving; // null: the source is whole
    std::function<bool()> cancelled;
    std::thread::id moduleThread;
    std::vector<SamplePlan> plans; // one a worker
    DeepImage source;
    DeepImage dest;
    TileKey lastKey; // none yet
    std::mutex spareLock;
    std::vector<std::unique_ptr<TileJob>> jobs; // all made, on the module's thread only
    std::vector<TileJob*> spare;
    mutable std::mutex errorLock;
    std::optional<Error> failure;
};

} // namespace core
