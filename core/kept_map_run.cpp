// Frames sampled through the module's map kept from the run before, and the runs that make it.
#include "core/kept_map_run.h"

#include "core/deep_resample.h"
#include "core/frame_workers.h"
#include "core/opaque_tiles.h"
#include "core/resample.h"
#include "core/row_tracker.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace core {

namespace {

// What the map of a run depends on, and what else must stay for it to be kept: the module, the
// image's size and the selection, the values, and the interpolation. The values are the stored
// record and what the run sets over any record (asked of two records apart in every field), so
// two runs with equal keys run the module with equal records.
struct MapKey {
    EntryPoint entry = nullptr;
    win16::HINSTANCE instance{};
    int32_t width = 0;
    int32_t height = 0;
    Rect16 selection{};
    std::optional<ParameterRecord> stored;
    ParameterRecord overLow{};
    ParameterRecord overHigh{};
    int32_t option = 0;
    bool masked = false;

    bool operator==(const MapKey&) const = default;
};

MapKey keyOf(const LoadedModule& module, const ValidatedRun& run) {
    MapKey key;
    key.entry = module.entry;
    key.instance = module.instance;
    key.width = run.width();
    key.height = run.height();
    key.selection = run.selection();
    key.stored = run.stored();
    key.overLow = {INT16_MIN, INT16_MIN, INT16_MIN};
    key.overHigh = {INT16_MAX, INT16_MAX, INT16_MAX};
    run.adjust(key.overLow);
    run.adjust(key.overHigh);
    key.option = run.option();
    key.masked = run.mask() != nullptr;
    return key;
}

// The mask covers the whole image, a byte a pixel, rows packed (as filterPixels hands it on).
size_t maskBytesOf(const ValidatedRun& run) {
    return run.mask() ? size_t(run.width()) * size_t(run.height()) : 0;
}

// One tile as the module walked it: its rectangle in the image and its first map entry.
struct KeptTile {
    Rect16 rect;
    size_t first = 0;
};

// How the tiles of one frame are sampled: as filterPixels' host samples the module's tiles. The
// caller runs its pieces on threads of its choice: first the bands of rows whose opacity is
// marked (when marksOpaque()), then countOpaque(), then the tiles.
class FrameSampler {
  public:
    static constexpr int32_t BAND = 64; // [rows] a piece of the marking

    FrameSampler(const PixelView& source, const PixelView& dest, const ValidatedRun& run,
                 std::vector<SamplePlan>& plans, int workers)
        : sourceView(source), destView(dest), selection(run.selection()), plans(plans) {
        const bool weighted = source.hasAlpha && !run.alphaIsMask();
        deep = source.bytesPerSample == 2 || weighted;
        const int16_t alphaPlane = int16_t(weighted ? source.planes - 1 : -1);
        maskAlphaPlane =
            int16_t(source.hasAlpha && run.alphaIsMask() ? source.planes - 1 : int16_t(-1));
        interpolation = interpolationForOption(int16_t(run.option() - 1));
        this->source = {source.pixels, source.stride,         source.width, source.height,
                        source.planes, source.bytesPerSample, alphaPlane};
        this->dest = this->source;
        this->dest.pixels = dest.pixels;
        this->dest.stride = dest.stride;
        if (plans.size() < size_t(workers)) {
            plans.resize(size_t(workers));
        }
        const Rect16 whole{0, 0, int16_t(source.height), int16_t(source.width)};
        if (selection != whole) {
            std::memcpy(dest.pixels, source.pixels, source.byteCount());
        }
        // An 8-bit source weighted by alpha may be sampled as plain planes where its rows are
        // opaque (opaque_tiles.h).
        if (source.bytesPerSample == 1 && alphaPlane >= 0 &&
            interpolation != Interpolation::bicubic) {
            opaque.emplace();
            opaque->opaque.assign(size_t(source.height), 0);
        }
    }

    bool marksOpaque() const { return opaque.has_value(); }
    size_t bands() const { return size_t((source.height + BAND - 1) / BAND); }
    void markBand(size_t band) {
        const int32_t top = int32_t(band) * BAND;
        markOpaqueRows(source, top, std::min(source.height, top + BAND), *opaque);
    }
    void countOpaque() { countOpaqueRows(*opaque); }

    // The tile at `rect` of the image, whose map entries are `map`, on thread `worker`.
    void sampleTile(const Rect16& rect, const MapEntry* map, int worker) {
        const DeepTile tile = tileAt(rect, map);
        sample(tile, rect, worker,
               !deep || (opaque && samplesAsPlainPlanes(source, tile, *opaque)));
    }

    // Marks band `band` and tells whether every row of it in the selection is opaque, so that
    // the tiles need not wait for the whole frame's marks (sampleTileGuessing).
    bool bandOpaque(size_t band) {
        markBand(band);
        const int32_t top = std::max<int32_t>(int32_t(band) * BAND, selection.top);
        const int32_t bottom = std::min<int32_t>(int32_t(band + 1) * BAND, selection.bottom);
        for (int32_t row = top; row < bottom; ++row) {
            if (!opaque->opaque[size_t(row)]) {
                return false;
            }
        }
        return true;
    }

    // The tile sampled while the frame's opacity is still being found (marksOpaque()): weighted
    // by alpha once a row of the selection is known not to be opaque, else as plain planes, on
    // the guess that the frame is opaque. True when it guessed so: the tile is then to be
    // sampled again with sampleTileWeighted should a row turn out not opaque.
    bool sampleTileGuessing(const Rect16& rect, const MapEntry* map, int worker,
                            bool knownNotOpaque) {
        sample(tileAt(rect, map), rect, worker, !knownNotOpaque);
        return !knownNotOpaque;
    }
    void sampleTileWeighted(const Rect16& rect, const MapEntry* map, int worker) {
        sample(tileAt(rect, map), rect, worker, false);
    }

  private:
    DeepTile tileAt(const Rect16& rect, const MapEntry* map) const {
        DeepTile tile;
        tile.map = map;
        tile.geometry = {rect.bottom - rect.top,
                         rect.right - rect.left,
                         0,
                         selection.bottom - selection.top,
                         0,
                         selection.right - selection.left};
        tile.originRow = selection.top;
        tile.originColumn = selection.left;
        tile.destRow = rect.top;
        tile.destColumn = rect.left;
        tile.interpolation = interpolation;
        return tile;
    }

    void sample(const DeepTile& tile, const Rect16& rect, int worker, bool plain) {
        if (plain) {
            samplePlainPlanes(source, dest, tile, plans[size_t(worker)]);
        } else {
            resampleDeepTile(source, dest, tile);
        }
        if (maskAlphaPlane >= 0) {
            copyPlane(sourceView, destView, maskAlphaPlane, rect.top, rect.bottom, rect.left,
                      rect.right - rect.left);
        }
    }

    PixelView sourceView, destView;
    Rect16 selection;
    std::vector<SamplePlan>& plans; // one a worker
    DeepImage source, dest;
    bool deep = false;
    int16_t maskAlphaPlane = -1;
    Interpolation interpolation = Interpolation::bilinear;
    std::optional<OpaqueRows> opaque;
};

// Tiles a round of a kept frame whose hooks hear of progress or may cancel: the caller's thread
// asks and tells between rounds.
constexpr size_t ROUNDS_A_FRAME = 16;

double secondsSince(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

struct KeptMapRun::State {
    bool kept = false; // the fields below hold a whole map
    MapKey key;
    std::vector<uint8_t> mask; // the mask's bytes the map was made with
    std::vector<KeptTile> tiles;
    // Of every tile, one after another. Used again by the next map of no more entries: memory
    // made anew for every map (a frame's worth when a keyframe changes the values every frame)
    // is faulted in anew.
    std::unique_ptr<MapEntry[]> entries;
    size_t entryCapacity = 0;
    size_t entryCount = 0;
    std::optional<ParameterRecord> record; // as the module's run left it
    // Sampling threads and their plans, kept between frames: starting them anew for every frame
    // costs more than sampling a small one.
    std::unique_ptr<FrameWorkers> workers;
    std::vector<SamplePlan> plans;
    std::vector<uint8_t> guessed; // of a frame's tiles: sampled on the guess it was opaque

    bool holds(const MapKey& other, const ValidatedRun& run) const {
        return kept && key == other && mask.size() == maskBytesOf(run) &&
               (mask.empty() || std::memcmp(mask.data(), run.mask(), mask.size()) == 0);
    }
    void drop() {
        kept = false;
        tiles.clear();
        mask.clear();
        entryCount = 0;
    }
};

KeptMapRun::KeptMapRun() : state(std::make_unique<State>()) {}

KeptMapRun::~KeptMapRun() = default;

void KeptMapRun::forget() {
    state->drop();
    state->entries.reset();
    state->entryCapacity = 0;
    state->workers.reset();
    state->plans.clear();
}

std::optional<Expected<ImageRunOutcome>>
KeptMapRun::filterKept(const LoadedModule& module, const PixelView& source, const PixelView& dest,
                       const ValidatedRun& run, const RunHooks& hooks) {
    State& s = *state;
    if (hooks.showDialog || hooks.display || !s.holds(keyOf(module, run), run)) {
        return std::nullopt;
    }
    if (!run.fits(source) || !run.fits(dest) || dest.stride != source.stride || !source.pixels ||
        !dest.pixels) {
        return makeError(ErrorKind::fault, "the pixels are not those the run was checked for");
    }
    const auto began = std::chrono::steady_clock::now();
    // No module runs beside the sampling: every thread of the run samples, but no more threads
    // than there are tiles are woken for a small frame.
    const int tileCount =
        int(std::min<size_t>(s.tiles.size(), size_t(std::numeric_limits<int>::max())));
    const int threads =
        std::max(1, std::min(threadCount(run.threads()) - hooks.threadsBeside, tileCount));
    ImageRunOutcome outcome;
    outcome.filter.record = s.record;
    try {
        if (!s.workers || s.workers->threads() != threads) {
            s.workers.reset();
            s.workers = std::make_unique<FrameWorkers>(threads);
        }
        FrameSampler sampler(source, dest, run, s.plans, threads);
        FrameWorkers& workers = *s.workers;
        const bool told = hooks.cancelled || hooks.progress;
        const size_t tiles = s.tiles.size();
        if (!told && sampler.marksOpaque()) {
            // One round, with no wait between finding the opaque rows and sampling: the bands
            // come first (pieces are taken in order), and the tiles beside and after them guess
            // the frame opaque until a band says otherwise; the tiles that guessed wrong are
            // sampled again, weighted. Video is mostly opaque.
            const size_t bands = sampler.bands();
            std::atomic<bool> notOpaque{false};
            std::vector<uint8_t>& guessed = s.guessed;
            guessed.assign(tiles, 0);
            workers.forEach(bands + tiles, [&](size_t piece, int worker) {
                if (piece < bands) {
                    if (!sampler.bandOpaque(piece)) {
                        notOpaque.store(true, std::memory_order_relaxed);
                    }
                    return;
                }
                const KeptTile& tile = s.tiles[piece - bands];
                guessed[piece - bands] =
                    sampler.sampleTileGuessing(tile.rect, s.entries.get() + tile.first, worker,
                                               notOpaque.load(std::memory_order_relaxed));
            });
            if (notOpaque.load(std::memory_order_relaxed)) {
                std::vector<size_t> again;
                for (size_t k = 0; k < tiles; ++k) {
                    if (guessed[k]) {
                        again.push_back(k);
                    }
                }
                workers.forEach(again.size(), [&](size_t piece, int worker) {
                    const KeptTile& tile = s.tiles[again[piece]];
                    sampler.sampleTileWeighted(tile.rect, s.entries.get() + tile.first, worker);
                });
            }
            outcome.filter.tiles = int32_t(tiles);
        } else {
            if (sampler.marksOpaque()) {
                workers.forEach(sampler.bands(),
                                [&sampler](size_t band, int) { sampler.markBand(band); });
                sampler.countOpaque();
            }
            // In rounds when the hooks ask or tell between them, on the caller's thread.
            const size_t step = told ? std::max<size_t>(1, tiles / ROUNDS_A_FRAME) : tiles;
            const int32_t total = int32_t(s.entryCount);
            int32_t done = 0;
            for (size_t first = 0; first < tiles; first += step) {
                if (hooks.cancelled && hooks.cancelled()) {
                    outcome.filter.result = RESULT_CANCELLED;
                    break;
                }
                const size_t count = std::min(step, tiles - first);
                workers.forEach(count, [&](size_t piece, int worker) {
                    const KeptTile& tile = s.tiles[first + piece];
                    sampler.sampleTile(tile.rect, s.entries.get() + tile.first, worker);
                });
                for (size_t k = first; k < first + count; ++k) {
                    const Rect16& rect = s.tiles[k].rect;
                    done += (rect.bottom - rect.top) * (rect.right - rect.left);
                }
                outcome.filter.tiles += int32_t(count);
                if (hooks.progress) {
                    hooks.progress(done, total);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return makeError(ErrorKind::outOfMemory, "out of memory");
    } catch (const std::exception& error) {
        return makeError(ErrorKind::fault, error.what());
    }
    if (hooks.finishedRows && outcome.filter.result == RESULT_OK) {
        hooks.finishedRows->finish(dest.height);
    }
    outcome.seconds = secondsSince(began);
    outcome.resampleSeconds = outcome.seconds;
    outcome.filter.continueSeconds = outcome.seconds;
    return outcome;
}

Expected<ImageRunOutcome> KeptMapRun::filter(const LoadedModule& module, const PixelView& source,
                                             const PixelView& dest, const ValidatedRun& run,
                                             const RunHooks& hooks) {
    State& s = *state;
    if (hooks.showDialog || hooks.display) {
        s.drop(); // the dialog may choose other values
        return filterPixels(module, source, dest, run, hooks);
    }
    if (std::optional<Expected<ImageRunOutcome>> kept =
            filterKept(module, source, dest, run, hooks)) {
        return std::move(*kept);
    }
    if (!run.fits(source) || !run.fits(dest) || dest.stride != source.stride || !source.pixels ||
        !dest.pixels) {
        return makeError(ErrorKind::fault, "the pixels are not those the run was checked for");
    }
    const auto began = std::chrono::steady_clock::now();
    s.drop();
    const Rect16& selection = run.selection();
    const size_t capacity =
        size_t(selection.bottom - selection.top) * size_t(selection.right - selection.left);
    try {
        if (s.entryCapacity < capacity) {
            s.entries.reset();
            s.entryCapacity = 0;
            s.entries = std::make_unique_for_overwrite<MapEntry[]>(capacity);
            s.entryCapacity = capacity;
        }
        if (run.mask()) {
            s.mask.assign(run.mask(), run.mask() + maskBytesOf(run));
        }
    } catch (const std::bad_alloc&) {
        return makeError(ErrorKind::outOfMemory, "out of memory");
    }

    // The module maps the tiles on its thread (and those it maps ahead on), each tile's map is
    // kept and its pixels are sampled from there on the workers meanwhile, as filterPixels
    // shares the threads.
    const ThreadShares shares = shareThreads(threadCount(run.threads()), hooks.threadsBeside,
                                             run.option() == OPTION_BICUBIC);
    std::optional<FrameSampler> sampler;
    // Declared after the sampler its jobs use: it is drained before the sampler goes.
    std::optional<TileWorkers> workers;
    RunHooks mapHooks;
    mapHooks.cancelled = hooks.cancelled;
    mapHooks.progress = hooks.progress;
    Expected<ImageRunOutcome> outcome = makeError(ErrorKind::fault, "no run");
    try {
        workers.emplace(shares.sampling);
        sampler.emplace(source, dest, run, s.plans, shares.sampling);
        if (sampler->marksOpaque()) {
            for (size_t band = 0; band < sampler->bands(); ++band) {
                workers->run([&sampler, band](int) { sampler->markBand(band); });
            }
            workers->drain();
            sampler->countOpaque();
        }
        const auto keep = [&](const Rect16& tile, const MapEntry* map) {
            const size_t count = size_t(tile.bottom - tile.top) * size_t(tile.right - tile.left);
            if (count > capacity - s.entryCount) {
                throw std::runtime_error(module.name + " mapped more tiles than its selection");
            }
            MapEntry* kept = s.entries.get() + s.entryCount;
            std::memcpy(kept, map, count * sizeof(MapEntry));
            s.tiles.push_back({tile, s.entryCount});
            s.entryCount += count;
            workers->run(
                [&sampler, tile, kept](int worker) { sampler->sampleTile(tile, kept, worker); });
        };
        outcome = mapSelection(module, run, mapHooks, keep, shares.module);
        workers->drain();
    } catch (const std::bad_alloc&) {
        outcome = makeError(ErrorKind::outOfMemory, "out of memory");
    } catch (const std::exception& error) {
        outcome = makeError(ErrorKind::fault, error.what());
    }
    if (!outcome) {
        try {
            workers.reset(); // nothing is left running into the buffers
        } catch (...) {
        }
        s.drop();
        return outcome;
    }
    workers.reset();
    if (outcome->filter.result != RESULT_OK) {
        s.drop();
        return outcome;
    }
    s.key = keyOf(module, run);
    s.record = outcome->filter.record;
    s.kept = true;
    if (hooks.finishedRows) {
        hooks.finishedRows->finish(dest.height);
    }
    outcome->resampleSeconds = outcome->filter.continueSeconds;
    outcome->seconds = secondsSince(began);
    return outcome;
}

} // namespace core
