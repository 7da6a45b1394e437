// Filtering pixels held in memory through the module, files and windows aside.
#include "core/image_filter.h"

#include "core/deep_resample.h"
#include "core/host_sampler.h"
#include "core/image.h"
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
    // However the run ends, a decoder it held back goes on.
    struct LetGo {
        SourceRows* rows;
        ~LetGo() {
            if (rows) {
                rows->letGo();
            }
        }
    } letGo{hooks.sourceRows};
    const auto began = std::chrono::steady_clock::now();
    ImageRunOutcome outcome;
    const Rect16 whole{0, 0, int16_t(source.height), int16_t(source.width)};
    if (hooks.sourceRows && run.alphaIsMask()) {
        // Its alpha plane was made into the mask when the run was validated, before it came.
        return makeError(ErrorKind::usage,
                         "the alpha plane of a source still arriving cannot be the mask");
    }
    const bool deep = sampledDeep(source, run);
    // A source still arriving is sampled tile by tile as its rows come, where only the tiles'
    // sampling reads it; the rest reads it whole up front.
    SourceRows* arriving = hooks.sourceRows;
    if (arriving && (deep || run.selection() != whole || hooks.showDialog || hooks.display)) {
        if (Expected<void> came = arriving->waitFor(source.height); !came) {
            return came.error();
        }
        arriving = nullptr;
    }
    // Told of finished rows, the tracker copies them as they become final (row_tracker.h).
    if (run.selection() != whole && !hooks.finishedRows) {
        std::memcpy(dest.pixels, source.pixels, source.byteCount());
    }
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
    // A cancel ends the waits for source rows too: the tiles waiting fail as cancelled.
    const std::function<bool()> stopWaiting = [&hooks, arriving] {
        const bool stop = hooks.cancelled && hooks.cancelled();
        if (stop && arriving) {
            arriving->abandon();
        }
        return stop;
    };
    HostSampler host(
        source, dest, view, deep, alphaPlane, opaque ? &*opaque : nullptr, workers,
        [&tracker](int32_t row, int32_t rows, int32_t column, int32_t columns) {
            tracker.sampled(row, rows, column, columns);
        },
        arriving, stopWaiting);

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
    filterHooks.cancelled = arriving ? stopWaiting : hooks.cancelled;
    filterHooks.progress = hooks.progress;
    filterHooks.adjust = [&run, &host](ParameterRecord& record) {
        run.adjust(record);
        const Rect16& selection = run.selection();
        host.setReach(sourceReach(record, selection.right - selection.left,
                                  selection.bottom - selection.top));
    };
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
        if (arriving) {
            arriving->abandon(); // no tile waits for rows any longer
        }
        try {
            workers.drain(); // nothing is left running into the buffers
        } catch (...) {
        }
        if (std::optional<Error> source = host.error()) {
            return *source; // the source's own failure, not the tile's that met it
        }
        return ran.error();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return outcome;
}

} // namespace core
