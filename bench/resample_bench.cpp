// The host's sampling of service 16 alone: a 6000 x 4000 RGB source, a swirl map, 128 x 64 tiles;
// planes at a time as service 16 samples them, and all at once at 16 bits as a deep image is
// sampled.
#include "core/deep_resample.h"
#include "core/image.h"
#include "core/resample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using core::Interpolation;
using core::MapEntry;

constexpr int32_t WIDTH = 6000;
constexpr int32_t HEIGHT = 4000;
constexpr int32_t PLANES = 3;
constexpr int32_t TILE_COLUMNS = 128;
constexpr int32_t TILE_ROWS = 64;

constexpr size_t IMAGE_BYTES = size_t(WIDTH) * HEIGHT * PLANES;

// A smooth pattern with edges, like the comparison script's image; in the host's own pixel
// memory (huge pages where the system gives them).
core::PixelBuffer makeSource() {
    core::PixelBuffer pixels = core::allocatePixels(IMAGE_BYTES);
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint8_t* p = pixels.get() + (size_t(y) * WIDTH + size_t(x)) * PLANES;
            p[0] = uint8_t(x * 255 / (WIDTH - 1));
            p[1] = ((x + y) / 16) % 2 ? 200 : 40;
            p[2] = uint8_t((x * 7 + y * 3) & 255);
        }
    }
    return pixels;
}

// A swirl through the centre (half a turn there, none at the rim), taken as one rotation per
// tile so that making a tile's map costs two additions a pixel; beyond the edges at the
// corners, so the clamping is exercised too.
struct TileTurn {
    int32_t y, x;             // source of the tile's first pixel [16.16]
    int32_t yAcross, xAcross; // step of one column
    int32_t yDown, xDown;     // step of one row
};

TileTurn turnOfTile(int32_t top, int32_t left) {
    const double cy = HEIGHT / 2.0, cx = WIDTH / 2.0;
    const double fall =
        1 - std::hypot(top + TILE_ROWS / 2 - cy, left + TILE_COLUMNS / 2 - cx) / std::hypot(cx, cy);
    const double angle = 3.14159 * fall * fall, cosine = std::cos(angle), sine = std::sin(angle);
    const double dy = top - cy, dx = left - cx;
    auto fixed = [](double v) { return int32_t(std::lround(v * 65536)); };
    return {fixed(cy + dy * cosine + dx * sine),
            fixed(cx + dx * cosine - dy * sine),
            fixed(sine),
            fixed(cosine),
            fixed(cosine),
            fixed(-sine)};
}

void mapTile(const TileTurn& turn, int32_t rows, int32_t columns, MapEntry* map) {
    for (int32_t r = 0; r < rows; ++r) {
        int32_t y = turn.y + r * turn.yDown, x = turn.x + r * turn.xDown;
        for (int32_t c = 0; c < columns; ++c, y += turn.yAcross, x += turn.xAcross) {
            *map++ = {y, x};
        }
    }
}

// Every tile of the image, its map made in the timed loop (about 0.3 ns a pixel), then
// `sample(top, left, rows, columns, map)`.
template <typename SampleTile>
void sampleEveryTile(benchmark::State& state, const uint8_t* dest, SampleTile sample) {
    std::vector<MapEntry> map(size_t(TILE_COLUMNS) * TILE_ROWS);
    std::vector<TileTurn> turns;
    for (int32_t top = 0; top < HEIGHT; top += TILE_ROWS) {
        for (int32_t left = 0; left < WIDTH; left += TILE_COLUMNS) {
            turns.push_back(turnOfTile(top, left));
        }
    }
    for (auto _ : state) {
        const TileTurn* turn = turns.data();
        for (int32_t top = 0; top < HEIGHT; top += TILE_ROWS) {
            for (int32_t left = 0; left < WIDTH; left += TILE_COLUMNS) {
                const int32_t rows = std::min(TILE_ROWS, HEIGHT - top);
                const int32_t columns = std::min(TILE_COLUMNS, WIDTH - left);
                mapTile(*turn++, rows, columns, map.data());
                sample(top, left, rows, columns, map.data());
            }
        }
        benchmark::DoNotOptimize(dest);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(WIDTH) * HEIGHT);
    state.counters["ns/pixel"] =
        benchmark::Counter(double(state.iterations()) * WIDTH * HEIGHT,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Three requests a tile, as the module makes them. `whole`: the host vouches for whole pixels.
void resampleImage(benchmark::State& state, Interpolation interpolation, bool whole) {
    static const core::PixelBuffer source = makeSource();
    core::PixelBuffer dest = core::allocatePixels(IMAGE_BYTES);
    std::memset(dest.get(), 0, IMAGE_BYTES);
    core::SamplePlan plan;
    sampleEveryTile(
        state, dest.get(),
        [&](int32_t top, int32_t left, int32_t rows, int32_t columns, const MapEntry* map) {
            for (int32_t plane = 0; plane < PLANES; ++plane) {
                core::PlaneResample job{map,
                                        source.get() + plane,
                                        dest.get() + (size_t(top) * WIDTH + size_t(left)) * PLANES +
                                            plane,
                                        {rows, columns, 0, HEIGHT, 0, WIDTH},
                                        WIDTH * PLANES,
                                        PLANES,
                                        WIDTH * PLANES,
                                        PLANES,
                                        interpolation};
                core::PixelSource pixels{source.get(), PLANES, plane};
                core::resamplePlanned(job, plan, whole ? &pixels : nullptr);
            }
        });
}

// All planes of a tile at once through resampleDeepTile at `bytesPerSample`, as a 16-bit image
// is sampled (its samples are the 8-bit pattern times 257).
void resampleDeepImage(benchmark::State& state, int16_t bytesPerSample) {
    static const core::PixelBuffer narrow = makeSource();
    const size_t bytes = IMAGE_BYTES * size_t(bytesPerSample);
    core::PixelBuffer source = core::allocatePixels(bytes);
    for (size_t k = 0; k < IMAGE_BYTES; ++k) {
        if (bytesPerSample == 2) {
            const uint16_t wide = uint16_t(narrow.get()[k] * 257);
            std::memcpy(source.get() + 2 * k, &wide, 2);
        } else {
            source.get()[k] = narrow.get()[k];
        }
    }
    core::PixelBuffer dest = core::allocatePixels(bytes);
    std::memset(dest.get(), 0, bytes);
    const size_t stride = size_t(WIDTH) * PLANES * size_t(bytesPerSample);
    const core::DeepImage from{source.get(), stride, WIDTH, HEIGHT, PLANES, bytesPerSample, -1};
    core::DeepImage to = from;
    to.pixels = dest.get();
    sampleEveryTile(
        state, dest.get(),
        [&](int32_t top, int32_t left, int32_t rows, int32_t columns, const MapEntry* map) {
            core::DeepTile tile;
            tile.map = map;
            tile.geometry.rows = rows;
            tile.geometry.columns = columns;
            tile.geometry.boundsBottom = HEIGHT;
            tile.geometry.boundsRight = WIDTH;
            tile.destRow = top;
            tile.destColumn = left;
            core::resampleDeepTile(from, to, tile);
        });
}

void BM_BilinearWholePixels(benchmark::State& state) {
    resampleImage(state, Interpolation::bilinear, true);
}
void BM_BilinearPlaneByPlane(benchmark::State& state) {
    resampleImage(state, Interpolation::bilinear, false);
}
void BM_NearestWholePixels(benchmark::State& state) {
    resampleImage(state, Interpolation::nearest, true);
}
void BM_BicubicWholePixels(benchmark::State& state) {
    resampleImage(state, Interpolation::bicubic, true);
}

void BM_DeepBilinear16(benchmark::State& state) {
    resampleDeepImage(state, 2);
}

BENCHMARK(BM_BilinearWholePixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilinearPlaneByPlane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NearestWholePixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BicubicWholePixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepBilinear16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
