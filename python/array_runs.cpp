// The module's runs on pixels the Python extension holds, one at a time in the process.
#include "array_runs.h"

#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/tile_workers.h"

#include <mutex>
#include <utility>

namespace zedova_python {

namespace {

// The platform's tables and the module's run state are one per process: every run holds this.
std::mutex platformLock;

int16_t colourModeOf(const ArrayImage& image, bool hasAlpha) {
    int16_t colourPlanes = int16_t(image.planes - (hasAlpha ? 1 : 0));
    return colourPlanes == 1   ? core::COLOUR_MODE_GREY
           : colourPlanes == 3 ? core::COLOUR_MODE_RGB
                               : core::COLOUR_MODE_CMYK;
}

// Grey 1-2 planes, RGB 3-4, CMYK 4-5 (the last plane past the colour planes is alpha).
core::Expected<core::PixelView> viewOf(const ArrayImage& image) {
    if (image.planes < 1 || image.planes > 5 || (image.cmyk && image.planes < 4)) {
        return core::makeError(
            core::ErrorKind::value,
            std::to_string(image.planes) + " channels are not " +
                (image.cmyk ? "CMYK or CMYK and alpha (4 or 5)"
                            : "grey, grey and alpha, RGB, RGBA or CMYK and alpha (1 to 5)"));
    }
    bool hasAlpha = image.cmyk ? image.planes == 5 : image.planes == 2 || image.planes >= 4;
    core::PixelView view;
    view.width = image.width;
    view.height = image.height;
    view.planes = image.planes;
    view.colourMode = colourModeOf(image, hasAlpha);
    view.hasAlpha = hasAlpha;
    view.bytesPerSample = image.bytesPerSample;
    view.pixels = image.pixels;
    view.stride = size_t(image.width) * size_t(image.planes) * size_t(image.bytesPerSample);
    return view;
}

core::RunHooks hooksFor(const std::function<bool()>& cancelled) {
    core::RunHooks hooks;
    hooks.cancelled = cancelled;
    return hooks;
}

} // namespace

core::Expected<void> filterArray(const std::string& modulePath, const core::RunRequest& request,
                                 const ArrayImage& source, const ArrayImage& dest,
                                 const std::function<bool()>& cancelled) {
    core::Expected<core::PixelView> sourceView = viewOf(source);
    if (!sourceView) {
        return sourceView.error();
    }
    core::Expected<core::PixelView> destView = viewOf(dest);
    if (!destView) {
        return destView.error();
    }
    core::Expected<core::ValidatedRun> run = core::validate(request, *sourceView);
    if (!run) {
        return run.error();
    }
    // Without threads=, $ZEDOVA_THREADS decides, refused as the command line refuses it.
    if (!request.threads) {
        if (core::Expected<int> threads = core::threadsFromEnvironment(); !threads) {
            return threads.error();
        }
    }

    std::lock_guard<std::mutex> hold(platformLock);
    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    const core::Expected<core::ImageRunOutcome> outcome =
        core::filterPixels(module, *sourceView, *destView, *run, hooksFor(cancelled));
    if (!outcome) {
        return outcome.error();
    }
    return core::moduleResult(module.name, outcome->filter.result);
}

core::Expected<void> mapArray(const std::string& modulePath, const core::RunRequest& request,
                              int64_t width, int64_t height, const std::function<bool()>& cancelled,
                              const MapOutput& out) {
    core::Expected<core::ValidatedRun> run = core::validateMap(request, width, height);
    if (!run) {
        return run.error();
    }
    std::lock_guard<std::mutex> hold(platformLock);
    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    // Tiles are copied out of the module's memory (it is the module's again once handed on), a
    // batch of them a job, and turned into the array's layout on the workers, which share the
    // run's threads with the module's mapping as a filter run's samplers do. A job of one tile
    // (64 KB) woke a worker for too little: the wake-ups took more than the work.
    const core::ThreadShares shares =
        core::shareThreads(core::threadCount(run->threads()), 0, false);
    struct Batch {
        std::vector<core::MapEntry> entries;
        std::vector<core::Rect16> tiles; // their entries one after the other
    };
    constexpr size_t BATCH_ENTRIES = size_t(1) << 17; // 1 MB
    std::mutex spareLock;
    std::vector<Batch> spare;
    Batch batch;
    core::TileWorkers workers(shares.sampling);
    const auto convert = [&out, width](const core::Rect16& tile, const core::MapEntry* entries) {
        const size_t columns = size_t(tile.right - tile.left);
        for (int32_t row = 0; row < tile.bottom - tile.top; ++row) {
            const core::MapEntry* from = entries + size_t(row) * columns;
            const size_t first = (size_t(tile.top + row) * size_t(width) + size_t(tile.left)) * 2;
            if (out.floats) {
                // A power of two: float(v) / 65536 is v / 65536 rounded once to float.
                float* to = static_cast<float*>(out.data) + first;
                for (size_t k = 0; k < columns; ++k) {
                    to[2 * k] = float(from[k].x) * (1.0f / 65536.0f);
                    to[2 * k + 1] = float(from[k].y) * (1.0f / 65536.0f);
                }
            } else {
                int32_t* to = static_cast<int32_t*>(out.data) + first;
                for (size_t k = 0; k < columns; ++k) {
                    to[2 * k] = from[k].x;
                    to[2 * k + 1] = from[k].y;
                }
            }
        }
    };
    const auto queueBatch = [&] {
        if (batch.tiles.empty()) {
            return;
        }
        workers.run([&, job = std::move(batch)](int) mutable {
            const core::MapEntry* at = job.entries.data();
            for (const core::Rect16& tile : job.tiles) {
                convert(tile, at);
                at += size_t(tile.bottom - tile.top) * size_t(tile.right - tile.left);
            }
            job.entries.clear();
            job.tiles.clear();
            std::lock_guard<std::mutex> guard(spareLock);
            spare.push_back(std::move(job));
        });
        std::lock_guard<std::mutex> guard(spareLock);
        batch = Batch{};
        if (!spare.empty()) {
            batch = std::move(spare.back());
            spare.pop_back();
        }
    };
    const core::MapSink sink = [&](const core::Rect16& tile, const core::MapEntry* entries) {
        if (workers.workers() <= 1) {
            convert(tile, entries);
            return;
        }
        const size_t count = size_t(tile.bottom - tile.top) * size_t(tile.right - tile.left);
        batch.entries.insert(batch.entries.end(), entries, entries + count);
        batch.tiles.push_back(tile);
        if (batch.entries.size() >= BATCH_ENTRIES) {
            queueBatch();
        }
    };
    core::Expected<core::ImageRunOutcome> outcome =
        core::mapSelection(module, *run, hooksFor(cancelled), sink, shares.module);
    if (outcome) {
        queueBatch();
    }
    workers.drain();
    if (!outcome) {
        return outcome.error();
    }
    return core::moduleResult(module.name, outcome->filter.result);
}

core::Expected<core::ModuleListing> listModule(const std::string& modulePath) {
    std::lock_guard<std::mutex> hold(platformLock);
    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    core::Expected<core::ModuleListing> listing = core::readListing(module);
    if (!listing) {
        core::Error error = listing.error();
        error.message = modulePath + ": " + error.message;
        return error;
    }
    return listing;
}

} // namespace zedova_python
