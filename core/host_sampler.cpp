// Service 16 for the tiles of a run's destination, sampled by the host on its worker threads.
#include "core/host_sampler.h"

#include "win16/kernel/memory.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace core {

// One tile to sample, with its own copy of the map: the module's map lives only until the
// service returns.
struct HostSampler::TileJob {
    MapCopy map;
    DeepTile tile;
    int16_t option = 0;
};

// A position's high 16 bits are whole rows: with originRow 100 and a highest y of 5.5 (0x58000),
// the end is 100 + 5 + 4 = 109, so row 108 is the last one waited for. An empty map leaves just
// the tile's own rows.
int32_t sourceRowsNeeded(const MapEntry* map, size_t entries, int32_t originRow, int32_t destRow,
                         int32_t tileRows, int32_t height) {
    int32_t highest = INT32_MIN;
    for (size_t k = 0; k < entries; ++k) {
        highest = std::max(highest, map[k].y);
    }
    // The whole row of the highest position, then the taps below it: one for bilinear, two for
    // bicubic, and one more for the rounding to 1/256 pixel.
    int64_t end = entries ? int64_t(originRow) + (int64_t(highest) >> 16) + 4 : 0;
    end = std::max<int64_t>(end, int64_t(destRow) + tileRows);
    // The sums stay in 64 bits until here, so a far-off map position is clamped rather than
    // wrapped when narrowed.
    return int32_t(std::clamp<int64_t>(end, 0, height));
}

int32_t sourceRowsFrom(const MapEntry* map, size_t entries, int32_t originRow, int32_t destRow) {
    int32_t lowest = INT32_MAX;
    for (size_t k = 0; k < entries; ++k) {
        lowest = std::min(lowest, map[k].y);
    }
    // The shift rounds down for negative positions too: a lowest y of -1.25 gives -2, so with
    // originRow 100 the first row is 100 - 2 - 2 = 96.
    int64_t first = entries ? int64_t(originRow) + (int64_t(lowest) >> 16) - 2 : destRow;
    first = std::min<int64_t>(first, destRow);
    return int32_t(std::clamp<int64_t>(first, 0, INT32_MAX));
}

// For an amount of -50 and a longer side of 1000, pond gives 103 rows, out 53, and around 242 + 3
// = 245, its quotient rounded up. The sign of the amount makes no difference.
int32_t sourceReach(const ParameterRecord& record, int32_t width, int32_t height) {
    constexpr int32_t ROUNDING = 3;
    const int64_t amount = std::abs(int32_t(record.amount));
    const int64_t longer = std::max(width, height);
    switch (record.mode) {
    case MODE_POND:
        return int32_t(2 * amount + ROUNDING);
    case MODE_OUT:
        return int32_t(amount + ROUNDING);
    case MODE_AROUND:
        return int32_t((amount * longer * 11 + 2279) / 2280 + ROUNDING); // 1.1 x |a| x L / 228
    default:
        // A mode without a bound: setReach() takes the negative value as giving no rows back.
        return -1;
    }
}

HostSampler::HostSampler(const PixelView& source, const PixelView& dest, const ModuleView& view,
                         bool deep, int16_t alphaPlane, const OpaqueRows* opaque,
                         TileWorkers& workers, TileSampled sampled, SourceRows* arriving,
                         std::function<bool()> cancelled)
    : view(view), deep(deep), opaque(opaque), workers(workers), sampled(std::move(sampled)),
      arriving(arriving), cancelled(std::move(cancelled)), moduleThread(std::this_thread::get_id()),
      plans(size_t(workers.workers())) {
    this->source = {source.pixels, source.stride,         source.width, source.height,
                    source.planes, source.bytesPerSample, alphaPlane};
    // The destination shares the source's size, planes, sample depth and alpha plane; just its
    // pixels and stride are its own.
    this->dest = this->source;
    this->dest.pixels = dest.pixels;
    this->dest.stride = dest.stride;
}

// Defined here, where TileJob is complete, as the owning pointers in `jobs` need. It does not wait
// for queued tiles, which hold `this`, so the workers must be through with them first.
HostSampler::~HostSampler() = default;

// To be set before the first tile, since sample() reads `reach` without a lock.
void HostSampler::setReach(int32_t rows) {
    reach = rows;
    if (arriving && reach >= 0 && arriving->givesBack()) {
        constexpr int64_t TILE_ROWS = 64, AT_LEAST = int64_t(32) << 20; // [bytes]
        // With a reach of 103 and rows of 12000 bytes, the larger of 2 x 103 + 256 = 462 and
        // 33554432 / 12000 = 2796 rows is taken, then cut to the image's height.
        const int64_t ahead =
            std::max<int64_t>(2 * int64_t(reach) + 4 * TILE_ROWS,
                              AT_LEAST / int64_t(std::max<size_t>(source.stride, 1)));
        arriving->holdAhead(int32_t(std::min<int64_t>(ahead, source.height)));
    }
}

bool HostSampler::sample(const ResampleRequest& request) {
    const PixelView& v = view.source;
    const uint8_t* destBase = view.dest.pixels;
    const uint8_t* destByte =
        reinterpret_cast<const uint8_t*>(win16::resolveFar(FarPtr(request.dest), 1));
    if (destByte < destBase || destByte >= destBase + view.dest.byteCount()) {
        return false;
    }
    const uint8_t* sourceByte =
        reinterpret_cast<const uint8_t*>(win16::resolveFar(FarPtr(request.source), 1));
    const int64_t stride = int64_t(v.stride), planes = v.planes;
    // Byte offsets into the module's view. With a stride of 300 and 3 planes, an offset of 6030 is
    // row 20, column 10; the remainder within the pixel is the plane.
    const int64_t d = destByte - destBase, s = sourceByte - v.pixels;
    DeepTile tile;
    tile.geometry = geometryOf(request);
    tile.destRow = int32_t(d / stride);
    tile.destColumn = int32_t(d % stride / planes);
    tile.originRow = int32_t(s / stride);
    tile.originColumn = int32_t(s % stride / planes);
    tile.interpolation = interpolationForOption(request.option);
    const TileGeometry& g = tile.geometry;
    // Both offsets must fall on the same plane and both layouts match the view's, since one
    // request stands for every plane of the tile. The positions worked out above count for nothing
    // unless this holds.
    const bool fits =
        s >= 0 && s < int64_t(v.byteCount()) && d % stride % planes == s % stride % planes &&
        request.sourceRowStride == stride && request.destRowStride == stride &&
        request.sourceColumnStep == planes && request.destColumnStep == planes && !g.empty() &&
        tile.destRow + g.rows <= v.height && tile.destColumn + g.columns <= v.width &&
        tile.originRow + g.boundsTop >= 0 && tile.originRow + g.boundsBottom <= v.height &&
        tile.originColumn + g.boundsLeft >= 0 && tile.originColumn + g.boundsRight <= v.width;
    if (!fits) {
        throw std::runtime_error("the module asked to resample outside the image");
    }
    const size_t entries = g.entries();
    const auto* map = reinterpret_cast<const MapEntry*>(
        win16::resolveFar(FarPtr(request.map), uint32_t(entries * sizeof(MapEntry))));
    // The planes of a tile come one request each, with the same map in the same place: the
    // first samples them all.
    const TileKey key = {
        tile.destRow, tile.destColumn, tile.originRow, tile.originColumn,
        g.rows,       g.columns,       request.option, int64_t(FarPtr(request.map).raw)};
    // A real tile cannot match the initial key of -1s, as an empty tile or a negative row was
    // refused above.
    if (key == lastKey) {
        return true;
    }
    lastKey = key;
    tile.map = map;
    const bool releasing = arriving && reach >= 0 && arriving->givesBack();
    const int32_t firstRead =
        releasing ? sourceRowsFrom(map, entries, tile.originRow, tile.destRow) : 0;
    if (releasing) {
        if (firstRead < arriving->released()) {
            throw std::runtime_error("a tile reads source rows that were given back");
        }
        // Done before this tile waits for its source: the decoder is held back by the rows not yet
        // given back, so it may need these to go on.
        giveBackAbove(tile.destRow, firstRead);
    }
    if (workers.workers() == 1) {
        // On this thread, from the module's own map.
        awaitSource(tile);
        sampleTile(tile, plans.front());
        sampled(tile.destRow, g.rows, tile.destColumn, g.columns);
        return true;
    }
    TileJob* job = takeJob();
    job->tile = tile;
    job->tile.map = takeMap(job->map, FarPtr(request.map), map, entries);
    job->option = request.option;
    if (releasing) {
        // Recorded before the job is queued, so that the worker finds the entry to erase and the
        // next tile's release sees it.
        std::lock_guard<std::mutex> guard(flightLock);
        inFlight.insert(firstRead);
    }
    workers.run([this, job, releasing, firstRead](int worker) {
        awaitSource(job->tile);
        sampleTile(job->tile, plans[size_t(worker)]);
        sampled(job->tile.destRow, job->tile.geometry.rows, job->tile.destColumn,
                job->tile.geometry.columns);
        // The entry goes after the sampling, since until then the tile may still read those rows.
        if (releasing) {
            finished(firstRead);
        }
        giveBack(job);
    });
    return true;
}

// On the module's thread, as a tile comes: no tile after it reads above its top less the reach,
// and none in flight above the first row it reads.
void HostSampler::giveBackAbove(int32_t destRow, int32_t firstRowRead) {
    // For a tile at row 640 with a reach of 103, this is at most 537; a queued tile that starts
    // reading at row 500 lowers it to 500. Near the image's top it can be negative, and nothing is
    // released.
    int32_t upTo = std::min(destRow - reach, firstRowRead);
    {
        std::lock_guard<std::mutex> guard(flightLock);
        if (!inFlight.empty()) {
            upTo = std::min(upTo, *inFlight.begin());
        }
    }
    if (upTo > 0) {
        arriving->release(upTo);
    }
}

void HostSampler::finished(int32_t firstRowRead) {
    std::lock_guard<std::mutex> guard(flightLock);
    // Erased by iterator, which removes one entry: erasing by value would also drop other tiles
    // that start at the same row.
    inFlight.erase(inFlight.find(firstRowRead));
}

std::optional<Error> HostSampler::error() const {
    std::lock_guard<std::mutex> guard(errorLock);
    return failure;
}

void HostSampler::awaitSource(const DeepTile& tile) {
    if (!arriving) {
        return;
    }
    const TileGeometry& g = tile.geometry;
    const int32_t needed = sourceRowsNeeded(tile.map, g.entries(), tile.originRow, tile.destRow,
                                            g.rows, source.height);
    // The cancel query belongs to the module's thread, so a wait on a worker passes null instead.
    const bool asks = cancelled && std::this_thread::get_id() == moduleThread;
    if (Expected<void> came = arriving->waitFor(needed, asks ? &cancelled : nullptr); !came) {
        std::lock_guard<std::mutex> guard(errorLock);
        // The first failure is kept for error(), as several workers may fail on the same source;
        // the exception carries just its message.
        if (!failure) {
            failure = came.error();
        }
        throw std::runtime_error(came.error().message);
    }
}

// Jobs are used again: a fresh map's memory for every tile would be faulted in anew.
HostSampler::TileJob* HostSampler::takeJob() {
    std::lock_guard<std::mutex> guard(spareLock);
    if (spare.empty()) {
        // `jobs` owns each job through a pointer, so those handed to workers stay in place as the
        // vector grows.
        jobs.push_back(std::make_unique<TileJob>());
        return jobs.back().get();
    }
    TileJob* job = spare.back();
    spare.pop_back();
    return job;
}

// The job must not be touched after this, as the module's thread may take it for another tile at
// once.
void HostSampler::giveBack(TileJob* job) {
    std::lock_guard<std::mutex> guard(spareLock);
    spare.push_back(job);
}

void HostSampler::sampleTile(const DeepTile& t, SamplePlan& plan) const {
    // Without `opaque`, a deep run takes the deep path for every tile; with it, a tile that passes
    // the check goes plane by plane. `plan` serves the plain path alone, one for each worker, so
    // that tiles sampled at once do not share it.
    if (deep && !(opaque && samplesAsPlainPlanes(source, t, *opaque))) {
        resampleDeepTile(source, dest, t);
        return;
    }
    samplePlainPlanes(source, dest, t, plan);
}

} // namespace core
