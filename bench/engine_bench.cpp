// The per-point mapping alone, per mode, over a 6000 x 4000 selection in tile rows of 128, by
// each of its loops (path 0 plain, 1 chunked baseline, 2 chunked AVX2: what mapPoints takes).
#include "engine/point_mapping.h"
#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times engine::mapPointsBy on its own, with no image pixels read or written. A Selection builds
// the geometry, lookup tables and mask for one mode before the timed loop starts; mapSelectionRows
// then maps 64 full-width rows per iteration, a tile's width at a time, into one reused buffer.
// The benchmark argument picks the loop, so the three runs of a case differ only in path.
constexpr int32_t WIDTH = 6000;
constexpr int32_t HEIGHT = 4000;
constexpr int32_t TILE_WIDTH = 128;
constexpr int32_t ROWS_PER_PASS = 64; // spread over the whole height

struct Selection {
    engine::MappingGeometry geometry{};
    std::vector<int32_t> ripple, cosine;
    std::vector<int16_t> angleIndex;
    engine::RippleTables tables{};
    std::vector<uint8_t> mask;

    explicit Selection(int16_t mode) {
        geometry = {WIDTH,
                    HEIGHT,
                    WIDTH / 2,
                    HEIGHT / 2,
                    FIXRATIO(int16_t(WIDTH), int16_t(HEIGHT)),
                    FIXRATIO(int16_t(HEIGHT), int16_t(WIDTH))};
        const int32_t extent = 4 * WIDTH;
        const engine::RippleProfile profile{10, 5, extent, LONGHYPOT(extent, extent)};
        // Here the profile sizes angleIndex, while ripple and cosine have the fixed size
        // ROTATION_ENTRIES. In the other modes the profile sizes ripple itself, and cosine and
        // angleIndex stay empty.
        if (mode == engine::MODE_AROUND) {
            ripple.resize(engine::ROTATION_ENTRIES);
            cosine.resize(engine::ROTATION_ENTRIES);
            angleIndex.resize(engine::profileEntries(profile));
            engine::fillAngleIndexTable(profile, angleIndex);
            engine::fillRotationTables(engine::angleStep(engine::twistScale(profile.amount)),
                                       ripple, cosine);
        } else {
            ripple.resize(engine::profileEntries(profile));
            if (mode == engine::MODE_OUT)
                engine::fillScaleTable(profile, ripple);
            else
                engine::fillDisplacementTable(profile, ripple);
        }
        // Set last, once the vectors have their final size and contents, since resizing a vector
        // can move its storage.
        tables = {mode, ripple, cosine, angleIndex};
        mask.resize(WIDTH);
        // 13 is odd, so the low byte runs through all 256 values and the mask mixes zero, partial
        // and full entries: x = 19 gives 247, x = 20 gives 260, stored as 4.
        for (int32_t x = 0; x < WIDTH; ++x)
            mask[x] = uint8_t(x * 13);
    }
};

void mapSelectionRows(benchmark::State& state, int16_t mode, bool masked) {
    const Selection selection(mode);
    const auto path = engine::MappingPath(state.range(0));
    std::vector<engine::CoordinateEntry> tile(TILE_WIDTH);
    for (auto _ : state) {
        for (int32_t k = 0; k < ROWS_PER_PASS; ++k) {
            // The step is 4000 / 64 = 62 in whole numbers, so the last row mapped is 63 * 62 =
            // 3906.
            const int32_t row = k * (HEIGHT / ROWS_PER_PASS);
            for (int32_t first = 0; first < WIDTH; first += TILE_WIDTH) {
                // 6000 is no multiple of 128: the 47th tile starts at 5888 and has only 112
                // columns.
                const int32_t columns = std::min(TILE_WIDTH, WIDTH - first);
                engine::mapPointsBy(path, selection.geometry, selection.tables, row, first, 1,
                                    columns, masked ? selection.mask.data() : nullptr, tile.data());
                benchmark::DoNotOptimize(tile.data());
            }
        }
        // With the buffer's address exposed above, this makes the writes to it count as observed,
        // so they cannot be dropped as dead work.
        benchmark::ClobberMemory();
    }
    // One iteration is 64 * 6000 = 384,000 points, counted in full for masked runs too, so their
    // rates compare directly with the unmasked ones.
    state.SetItemsProcessed(state.iterations() * int64_t(ROWS_PER_PASS) * WIDTH);
    state.counters["MP/s"] = benchmark::Counter(
        double(state.iterations()) * ROWS_PER_PASS * WIDTH / 1e6, benchmark::Counter::kIsRate);
}

void BM_MapAroundCentre(benchmark::State& state) {
    mapSelectionRows(state, engine::MODE_AROUND, false);
}
void BM_MapOutFromCentre(benchmark::State& state) {
    mapSelectionRows(state, engine::MODE_OUT, false);
}
void BM_MapPondRipples(benchmark::State& state) {
    mapSelectionRows(state, engine::MODE_POND, false);
}
void BM_MapAroundCentreMasked(benchmark::State& state) {
    mapSelectionRows(state, engine::MODE_AROUND, true);
}
void BM_MapPondRipplesMasked(benchmark::State& state) {
    mapSelectionRows(state, engine::MODE_POND, true);
}

BENCHMARK(BM_MapAroundCentre)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_MapOutFromCentre)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_MapPondRipples)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_MapAroundCentreMasked)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_MapPondRipplesMasked)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);

} // namespace
