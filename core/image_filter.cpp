// Filtering pixels held in memory through the module, files and windows aside.
#include "core/image_filter.h"

#include "core/deep_resample.h"
#include "core/image.h"
#include "core/map_copy.h"
#include "core/module_view.h"
#include "core/opaque_tiles.h"
#include "core/row_tracker.h"
#include "core/services.h"
#include "core/tile_workers.h"

#include "win16/kernel/memory.h"
#include "win16/kernel/processor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

namespace {

// Images whose tiles are sampled at their own depth and weighted by alpha; the others are
// sampled as service 16 samples a plane, all planes of a tile at once.
bool sampledDeep(const PixelView& source, const ValidatedRun& run) {
    return source.bytesPerSample == 2 || (source.hasAlpha && !run.alphaIsMask());
}

// The opaque rows of an 8-bit source weighted by alpha, marked on the workers a band of rows
// a job, for a run whose tiles may be sampled as plain planes where they read only those.
std::optional<OpaqueRows> opaqueRowsOf(const PixelView& source, int16_t alphaPlane,
                                       const ValidatedRun& run, TileWorkers& workers) {
    if (source.bytesPerSample != 1 || alphaPlane != source.planes - 1 ||
        run.option() == OPTION_BICUBIC) {
        return std::nullopt;
    }
    const DeepImage image{
        source.pixels, source.stride, source.width, source.height, source.planes, 1, alphaPlane};
    OpaqueRows rows;
    rows.opaque.assign(size_t(source.height), 0);
    constexpr int32_t BAND = 64; // [rows]
    for (int32_t top = 0; top < source.height; top += BAND) {
        const int32_t bottom = std::min(source.height, top + BAND);
        workers.run(
            [&image, &rows, top, bottom](int) { markOpaqueRows(image, top, bottom, rows); });
    }
    workers.drain();
    countOpaqueRows(rows);
    return rows;
}

// One tile to sample, with its own copy of the map: the module's map lives only until the
// service returns.
struct TileJob {
    MapCopy map;
    DeepTile tile;
    int16_t option = 0;
};

// What makes a request another plane of the tile sampled last: where it lands and comes from,
// its size, its option and its map's far address (-1: no tile yet).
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

// Service 16 for the tiles of the module's destination: the host samples every plane of a tile
// on its worker threads, from the image in the caller's memory into the caller's destination.
// A request that is not for a destination tile (the live preview draws into the module's own
// memory) is left to the caller.
class HostSampler {
  public:
    HostSampler(const PixelView& source, const PixelView& dest, const ModuleView& view, bool deep,
                int16_t alphaPlane, const OpaqueRows* opaque, TileWorkers& workers,
                RowTracker& tracker)
        : view(view), deep(deep), opaque(opaque), workers(workers), tracker(tracker),
          plans(size_t(workers.workers())) {
        this->source = {source.pixels, source.stride,         source.width, source.height,
                        source.planes, source.bytesPerSample, alphaPlane};
        this->dest = this->source;
        this->dest.pixels = dest.pixels;
        this->dest.stride = dest.stride;
    }

    bool sample(const ResampleRequest& request) {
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
        const int64_t d = destByte - destBase, s = sourceByte - v.pixels;
        DeepTile tile;
        tile.geometry = geometryOf(request);
        tile.destRow = int32_t(d / stride);
        tile.destColumn = int32_t(d % stride / planes);
        tile.originRow = int32_t(s / stride);
        tile.originColumn = int32_t(s % stride / planes);
        tile.interpolation = interpolationForOption(request.option);
        const TileGeometry& g = tile.geometry;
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
        if (key == lastKey) {
            return true;
        }
        lastKey = key;
        tile.map = map;
        if (workers.workers() == 1) {
            sampleTile(tile, plans.front()); // on this thread, from the module's own map
            tracker.sampled(tile.destRow, g.rows, tile.destColumn, g.columns);
            return true;
        }
        TileJob* job = takeJob();
        job->tile = tile;
        job->tile.map = takeMap(job->map, FarPtr(request.map), map, entries);
        job->option = request.option;
        workers.run([this, job](int worker) {
            sampleTile(job->tile, plans[size_t(worker)]);
            tracker.sampled(job->tile.destRow, job->tile.geometry.rows, job->tile.destColumn,
                            job->tile.geometry.columns);
            giveBack(job);
        });
        return true;
    }

  private:
    // Jobs are used again: a fresh map's memory for every tile would be faulted in anew.
    TileJob* takeJob() {
        std::lock_guard<std::mutex> guard(spareLock);
        if (spare.empty()) {
            jobs.push_back(std::make_unique<TileJob>());
            return jobs.back().get();
        }
        TileJob* job = spare.back();
        spare.pop_back();
        return job;
    }
    void giveBack(TileJob* job) {
        std::lock_guard<std::mutex> guard(spareLock);
        spare.push_back(job);
    }

    void sampleTile(const DeepTile& t, SamplePlan& plan) const {
        if (deep && !(opaque && samplesAsPlainPlanes(source, t, *opaque))) {
            resampleDeepTile(source, dest, t);
            return;
        }
        samplePlainPlanes(source, dest, t, plan);
    }

    const ModuleView& view;
    bool deep;
    const OpaqueRows* opaque; // of an 8-bit source weighted by alpha, when the run may use it
    TileWorkers& workers;
    RowTracker& tracker;
    std::vector<SamplePlan> plans; // one a worker
    DeepImage source;
    DeepImage dest;
    TileKey lastKey; // none yet
    std::mutex spareLock;
    std::vector<std::unique_ptr<TileJob>> jobs; // all made, on the module's thread only
    std::vector<TileJob*> spare;
};

} // namespace

PixelView viewOf(const Image& image) {
    PixelView view;
    view.width = image.width;
    view.height = image.height;
    view.planes = image.planes;
    view.colourMode = image.colour == ColourKind::grey   ? COLOUR_MODE_GREY
                      : image.colour == ColourKind::cmyk ? COLOUR_MODE_CMYK
                                                         : COLOUR_MODE_RGB;
    view.hasAlpha = image.hasAlpha;
    view.bytesPerSample = image.bytesPerSample;
    view.pixels = image.pixels.get();
    view.stride = image.stride();
    return view;
}

Expected<ImageRunOutcome> filterPixels(const LoadedModule& module, const PixelView& source,
                                       const PixelView& dest, const ValidatedRun& run,
                                       const RunHooks& hooks) {
    if (!run.fits(source) || !run.fits(dest) || dest.stride != source.stride || !source.pixels ||
        !dest.pixels) {
        return makeError(ErrorKind::fault, "the pixels are not those the run was checked for");
    }
    const auto began = std::chrono::steady_clock::now();
    ImageRunOutcome outcome;
    const Rect16 whole{0, 0, int16_t(source.height), int16_t(source.width)};
    // Told of finished rows, the tracker copies them as they become final (row_tracker.h).
    if (run.selection() != whole && !hooks.finishedRows) {
        std::memcpy(dest.pixels, source.pixels, source.byteCount());
    }
    const bool deep = sampledDeep(source, run);
    ModuleView view;
    // Declared after the buffers it writes: it is drained before they go.
    RowTracker tracker(source, dest, run.selection(), run.alphaIsMask(), hooks.finishedRows);
    const ThreadShares shares = shareThreads(threadCount(run.threads()), hooks.threadsBeside,
                                             run.option() == OPTION_BICUBIC);
    TileWorkers workers(shares.sampling);
    makeModuleView(source, dest, deep, workers, view);
    // The module may map tiles ahead on threads of its own.
    win16::setProcessorThreads(shares.module);
    const int16_t alphaPlane =
        int16_t(source.hasAlpha && !run.alphaIsMask() ? source.planes - 1 : -1);
    const std::optional<OpaqueRows> opaque = opaqueRowsOf(source, alphaPlane, run, workers);
    HostSampler host(source, dest, view, deep, alphaPlane, opaque ? &*opaque : nullptr, workers,
                     tracker);

    FilterBuffers buffers;
    buffers.planes = source.planes;
    buffers.colourMode = source.colourMode;
    buffers.source = view.source.pixels;
    buffers.dest = view.dest.pixels;
    buffers.stride = view.source.stride;
    buffers.bytes = view.source.byteCount();
    buffers.mask = run.mask();
    buffers.maskStride = size_t(source.width);
    buffers.maskBytes = size_t(source.width) * size_t(source.height);
    buffers.selection = run.selection();

    FilterHooks filterHooks;
    filterHooks.option = run.option();
    filterHooks.cancelled = hooks.cancelled;
    filterHooks.progress = hooks.progress;
    filterHooks.adjust = [&run](ParameterRecord& record) { run.adjust(record); };
    filterHooks.showDialog = hooks.showDialog;
    filterHooks.mainWindow = hooks.mainWindow;
    if (hooks.display) {
        // The tiles sampled so far are finished before anything is drawn.
        filterHooks.display = [&](FarPtr request) {
            workers.drain();
            hooks.display(request);
        };
    }
    SamplePlan plan;
    filterHooks.resample = [&](const ResampleRequest& request, const Delivery& delivery) {
        auto started = std::chrono::steady_clock::now();
        if (!host.sample(request)) {
            WholePixels pixels{delivery.sourcePixels, delivery.planes};
            resampleRequest(request, &plan, &pixels);
        }
        outcome.resampleSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };

    Expected<void> ran = runIntoModule(module.name, [&] {
        outcome.filter = runFilter(module.entry, buffers, run.stored(), filterHooks);
        workers.drain();
    });
    if (!ran) {
        try {
            workers.drain(); // nothing is left running into the buffers
        } catch (...) {
        }
        return ran.error();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return outcome;
}

} // namespace core
