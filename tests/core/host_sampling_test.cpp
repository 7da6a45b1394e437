// The host's own sampling of tiles: at the same positions as service 16's plane sampling, at
// 16 bits through the same map, and colour weighted by alpha so that transparency lends none.
#include "core/deep_resample.h"
#include "core/image_filter.h"
#include "core/resample.h"
#include "core/tile_workers.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace core {
namespace {

constexpr int32_t ONE = 65536;

std::vector<MapEntry> randomMap(size_t count, int32_t rows, int32_t columns, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> y(-2 * ONE, (rows + 2) * ONE);
    std::uniform_int_distribution<int32_t> x(-2 * ONE, (columns + 2) * ONE);
    std::vector<MapEntry> map(count);
    for (MapEntry& entry : map) {
        entry = {y(random), x(random)};
    }
    return map;
}

// With every pixel equally opaque the weighting changes nothing: each plane comes out as the
// plane sampler makes it, in each interpolation.
TEST(HostSampling, EvenAlphaGivesThePlaneSamplersBytes) {
    constexpr int32_t ROWS = 9, COLUMNS = 13, PLANES = 4;
    std::vector<uint8_t> source(size_t(ROWS * COLUMNS * PLANES));
    std::mt19937 random(7);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = i % PLANES == PLANES - 1 ? 255 : uint8_t(random());
    }
    const int32_t tileRows = 5, tileColumns = 7;
    const std::vector<MapEntry> map = randomMap(size_t(tileRows * tileColumns), ROWS, COLUMNS, 3);
    for (Interpolation kind :
         {Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic}) {
        std::vector<uint8_t> planeWise(size_t(tileRows * tileColumns * PLANES), 0);
        for (int plane = 0; plane < PLANES; ++plane) {
            PlaneResample job{map.data(),
                              source.data() + plane,
                              planeWise.data() + plane,
                              {tileRows, tileColumns, 0, ROWS, 0, COLUMNS},
                              COLUMNS * PLANES,
                              PLANES,
                              tileColumns * PLANES,
                              PLANES,
                              kind};
            resamplePlane(job);
        }
        std::vector<uint8_t> deep(planeWise.size(), 0);
        DeepImage from{source.data(), size_t(COLUMNS * PLANES), COLUMNS, ROWS, PLANES, 1, 3};
        DeepImage to{
            deep.data(), size_t(tileColumns * PLANES), tileColumns, tileRows, PLANES, 1, 3};
        DeepTile tile;
        tile.map = map.data();
        tile.geometry.rows = tileRows;
        tile.geometry.columns = tileColumns;
        tile.geometry.boundsBottom = ROWS;
        tile.geometry.boundsRight = COLUMNS;
        tile.interpolation = kind;
        resampleDeepTile(from, to, tile);
        EXPECT_EQ(deep, planeWise) << "interpolation " << int(kind);
    }
}

// Without alpha, a 16-bit bilinear sample is the taps' sum weighted by the 8-bit fractions of
// the clamped position (to the nearest 1/256 pixel), rounded: for every plane count the sampler has
// a loop of its own for, and one beyond.
TEST(HostSampling, SixteenBitBilinearIsTheRoundedWeightedSumOfFourTaps) {
    constexpr int32_t ROWS = 9, COLUMNS = 13, TILE_ROWS = 5, TILE_COLUMNS = 7;
    for (int16_t planes = 1; planes <= 6; ++planes) {
        SCOPED_TRACE(std::to_string(planes) + " planes");
        std::vector<uint16_t> source(size_t(ROWS * COLUMNS * planes));
        std::mt19937 random(static_cast<uint32_t>(planes));
        for (uint16_t& sample : source) {
            sample = uint16_t(random());
        }
        const std::vector<MapEntry> map =
            randomMap(size_t(TILE_ROWS * TILE_COLUMNS), ROWS, COLUMNS, 11);
        std::vector<uint16_t> out(size_t(TILE_ROWS * TILE_COLUMNS * planes), 0);
        const DeepImage from{reinterpret_cast<uint8_t*>(source.data()),
                             size_t(COLUMNS * planes) * 2,
                             COLUMNS,
                             ROWS,
                             planes,
                             2,
                             -1};
        const DeepImage to{reinterpret_cast<uint8_t*>(out.data()),
                           size_t(TILE_COLUMNS * planes) * 2,
                           TILE_COLUMNS,
                           TILE_ROWS,
                           planes,
                           2,
                           -1};
        DeepTile tile;
        tile.map = map.data();
        tile.geometry.rows = TILE_ROWS;
        tile.geometry.columns = TILE_COLUMNS;
        tile.geometry.boundsBottom = ROWS;
        tile.geometry.boundsRight = COLUMNS;
        resampleDeepTile(from, to, tile);
        for (size_t k = 0; k < map.size(); ++k) {
            const int32_t y = std::clamp(map[k].y, 0, (ROWS - 1) * ONE);
            const int32_t x = std::clamp(map[k].x, 0, (COLUMNS - 1) * ONE);
            // Positions to the nearest 1/256 pixel, halfway up.
            const int32_t y256 = (y + 128) / 256, x256 = (x + 128) / 256;
            const int32_t i = y256 / 256, j = x256 / 256;
            const uint64_t fy = uint64_t(y256 % 256), fx = uint64_t(x256 % 256);
            const int32_t i1 = std::min(i + 1, ROWS - 1), j1 = std::min(j + 1, COLUMNS - 1);
            for (int16_t plane = 0; plane < planes; ++plane) {
                auto at = [&](int32_t row, int32_t column) {
                    return uint64_t(source[size_t((row * COLUMNS + column) * planes + plane)]);
                };
                const uint64_t sum = (256 - fx) * (256 - fy) * at(i, j) +
                                     fx * (256 - fy) * at(i, j1) + (256 - fx) * fy * at(i1, j) +
                                     fx * fy * at(i1, j1);
                ASSERT_EQ(out[k * size_t(planes) + size_t(plane)], (sum + 0x8000) >> 16)
                    << "entry " << k << " plane " << plane;
            }
        }
    }
}

struct Picture {
    int32_t width, height;
    int16_t planes, bytesPerSample;
    bool alpha;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h, int16_t p, int16_t b, bool a)
        : width(w), height(h), planes(p), bytesPerSample(b), alpha(a),
          bytes(size_t(w) * size_t(h) * size_t(p) * size_t(b)) {}
    size_t stride() const { return size_t(width) * size_t(planes) * size_t(bytesPerSample); }
    uint32_t get(int32_t x, int32_t y, int plane) const {
        const uint8_t* p = bytes.data() + size_t(y) * stride() +
                           (size_t(x) * size_t(planes) + size_t(plane)) * size_t(bytesPerSample);
        if (bytesPerSample == 1) {
            return *p;
        }
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }
    void set(int32_t x, int32_t y, int plane, uint32_t value) {
        uint8_t* p = bytes.data() + size_t(y) * stride() +
                     (size_t(x) * size_t(planes) + size_t(plane)) * size_t(bytesPerSample);
        if (bytesPerSample == 1) {
            *p = uint8_t(value);
        } else {
            uint16_t wide = uint16_t(value);
            std::memcpy(p, &wide, 2);
        }
    }
    PixelView view() {
        PixelView v;
        v.width = width;
        v.height = height;
        v.planes = planes;
        const int16_t colours = int16_t(planes - (alpha ? 1 : 0));
        v.colourMode = colours == 1   ? COLOUR_MODE_GREY
                       : colours == 4 ? COLOUR_MODE_CMYK
                                      : COLOUR_MODE_RGB;
        v.hasAlpha = alpha;
        v.bytesPerSample = bytesPerSample;
        v.pixels = bytes.data();
        v.stride = stride();
        return v;
    }
};

class ModuleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(testing_support::failureText(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
                  "");
    }
    Picture filter(Picture& source, int16_t mode, int32_t option, int threads = 1,
                   int16_t amount = 60) {
        Picture dest(source.width, source.height, source.planes, source.bytesPerSample,
                     source.alpha);
        RunRequest request;
        request.interpolation = option;
        request.threads = threads;
        request.mode = mode;
        request.amount = amount;
        request.ridges = 3;
        Expected<ValidatedRun> run = validate(request, source.view());
        EXPECT_TRUE(run.ok()) << describe(run.error());
        if (!run) {
            return dest;
        }
        Expected<ImageRunOutcome> outcome = filterPixels(module, source.view(), dest.view(), *run);
        EXPECT_TRUE(outcome.ok()) << describe(outcome.error());
        EXPECT_EQ(outcome ? outcome->filter.result : -1, RESULT_OK);
        return dest;
    }
    LoadedModule module;
};

// A square of the first colour plane at its fullest (red, or white in grey, or cyan) on a
// transparent background whose hidden colour is all zero: every pixel that shows at all is the
// square's colour, without a dark fringe. Grey, RGB and CMYK, each with alpha last.
TEST_F(ModuleRun, TransparentPixelsLendNoColour) {
    for (const auto& [planes, bytes] :
         {std::pair<int16_t, int16_t>{4, 1}, {4, 2}, {2, 1}, {2, 2}, {5, 1}, {5, 2}}) {
        const uint32_t top = bytes == 1 ? 255 : 65535;
        const int alpha = planes - 1;
        Picture source(60, 44, planes, bytes, true);
        for (int32_t y = 0; y < source.height; ++y) {
            for (int32_t x = 0; x < source.width; ++x) {
                const bool inside = x >= 18 && x < 42 && y >= 12 && y < 32;
                source.set(x, y, 0, inside ? top : 0);
                source.set(x, y, alpha, inside ? top : 0);
            }
        }
        for (int16_t mode : {0, 1, 2}) {
            for (int32_t option : {OPTION_BILINEAR, OPTION_BICUBIC}) {
                Picture out = filter(source, mode, option);
                int shown = 0;
                for (int32_t y = 0; y < out.height; ++y) {
                    for (int32_t x = 0; x < out.width; ++x) {
                        if (out.get(x, y, alpha) == 0) {
                            continue;
                        }
                        ++shown;
                        ASSERT_GE(out.get(x, y, 0) + (bytes == 1 ? 1 : 257), top)
                            << "colour at " << x << "," << y << " mode " << mode << " option "
                            << option << " planes " << planes << " bytes " << bytes;
                        for (int plane = 1; plane < alpha; ++plane) {
                            ASSERT_EQ(out.get(x, y, plane), 0u) << "plane " << plane;
                        }
                    }
                }
                EXPECT_GT(shown, 200) << "mode " << mode;
            }
        }
    }
}

// At Amount 0 the module's map is a few 65536ths of a pixel off the pixels themselves: every
// interpolation gives the source back, at either depth, with and without alpha.
TEST_F(ModuleRun, AmountZeroGivesTheSourceBack) {
    for (const auto& [planes, alpha] : {std::pair<int16_t, bool>{1, false},
                                        {2, true},
                                        {3, false},
                                        {4, true},
                                        {4, false},
                                        {5, true}}) {
        for (int16_t bytes : {1, 2}) {
            Picture source(47, 33, planes, bytes, alpha);
            std::mt19937 random(uint32_t(planes * 10 + bytes));
            for (uint8_t& byte : source.bytes) {
                byte = uint8_t(random());
            }
            for (int16_t mode : {0, 1, 2}) {
                for (int32_t option : {OPTION_NEAREST, OPTION_BILINEAR, OPTION_BICUBIC}) {
                    const Picture out = filter(source, mode, option, 1, 0);
                    EXPECT_TRUE(out.bytes == source.bytes)
                        << planes << " planes of " << bytes << " bytes, mode " << mode
                        << ", option " << option;
                }
            }
        }
    }
}

// A 16-bit image whose high bytes are an 8-bit image: with nearest sampling both take the same
// source pixels, so the 16-bit result's high bytes are the 8-bit result.
TEST_F(ModuleRun, SixteenBitsLandWhereEightBitsDo) {
    for (int16_t planes : {1, 3, 4}) {
        const bool alpha = planes == 4;
        Picture narrow(75, 50, planes, 1, alpha);
        Picture wide(75, 50, planes, 2, alpha);
        for (int32_t y = 0; y < narrow.height; ++y) {
            for (int32_t x = 0; x < narrow.width; ++x) {
                for (int p = 0; p < planes; ++p) {
                    const uint32_t value = uint32_t(3 * x + 5 * y + 40 * p) & 0xFF;
                    narrow.set(x, y, p, value);
                    wide.set(x, y, p, value << 8 | uint32_t(x * 7 + y) % 256);
                }
            }
        }
        for (int16_t mode : {0, 1, 2}) {
            Picture a = filter(narrow, mode, OPTION_NEAREST);
            Picture b = filter(wide, mode, OPTION_NEAREST);
            for (int32_t y = 0; y < a.height; ++y) {
                for (int32_t x = 0; x < a.width; ++x) {
                    for (int p = 0; p < planes; ++p) {
                        ASSERT_EQ(b.get(x, y, p) >> 8, a.get(x, y, p))
                            << x << "," << y << " plane " << p << " mode " << mode;
                    }
                }
            }
        }
    }
}

// How a run shares its threads, over every count a machine may have: never more threads than it
// was given (the caller's and the host's own beside it counted), every one of them used, the
// module's threads mapping ahead two to four or none, and more of them sampling than mapping (a
// tile costs more to sample than to map, bicubic the most).
TEST(ThreadShares, TheSharesAddUpToTheThreadsGiven) {
    for (int threads = 1; threads <= 256; ++threads) {
        for (int beside : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << beside << " beside");
            const ThreadShares light = shareThreads(threads, beside, false);
            const ThreadShares heavy = shareThreads(threads, beside, true);
            for (const ThreadShares& shares : {light, heavy}) {
                const int mapping = shares.module - 1;
                EXPECT_TRUE(mapping == 0 || (mapping >= 2 && mapping <= 4)) << mapping;
                EXPECT_GE(shares.sampling, 1);
                // The caller's thread is one of the module's and one of the sampling's.
                EXPECT_EQ(mapping + shares.sampling + beside, std::max(threads, beside + 1));
                if (mapping > 0) {
                    EXPECT_GT(shares.sampling, mapping);
                }
            }
            EXPECT_LE(heavy.module, light.module);
        }
    }
    // With a thread or none beside the host's, everything is on the caller's.
    for (int beside : {0, 1, 2}) {
        const ThreadShares alone = shareThreads(beside + 1, beside, false);
        EXPECT_EQ(alone.module, 1);
        EXPECT_EQ(alone.sampling, 1);
    }
}

// Tiles sampled on worker threads land where one thread puts them, byte for byte.
TEST_F(ModuleRun, EveryThreadCountGivesTheSameBytes) {
    const int all = threadCount(0);
    for (int16_t planes : {3, 4}) {
        for (int16_t bytes : {1, 2}) {
            Picture source(390, 210, planes, bytes, planes == 4);
            std::mt19937 random(uint32_t(planes * 10 + bytes));
            for (uint8_t& byte : source.bytes) {
                byte = uint8_t(random());
            }
            for (int32_t option : {OPTION_NEAREST, OPTION_BILINEAR, OPTION_BICUBIC}) {
                const Picture one = filter(source, 0, option, 1);
                for (int threads : {2, 8, all}) { // 8: three threads map ahead
                    EXPECT_EQ(filter(source, 0, option, threads).bytes, one.bytes)
                        << threads << " threads, " << planes << " planes of " << bytes
                        << " bytes, option " << option;
                }
            }
        }
    }
}

// The threads this process has now, its own included.
int threadsNow() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// A run of N threads has no more than N at any time, its caller's and the host's own beside it
// counted: looked at while the run reports its progress, in both kinds of sampling.
TEST_F(ModuleRun, ARunStartsNoMoreThreadsThanItIsGiven) {
    Picture source(900, 700, 3, 1, false);
    std::mt19937 random(5);
    for (uint8_t& byte : source.bytes) {
        byte = uint8_t(random());
    }
    const int before = threadsNow();
    for (int beside : {0, 1}) {
        for (int threads : {2, 3, 4, 6, 8, 16}) {
            for (int32_t option : {OPTION_BILINEAR, OPTION_BICUBIC}) {
                RunRequest request;
                request.interpolation = option;
                request.threads = threads;
                Expected<ValidatedRun> run = validate(request, source.view());
                ASSERT_TRUE(run.ok()) << describe(run.error());
                std::vector<std::thread> host; // the host's own, idle while the run goes on
                std::mutex held;
                std::unique_lock<std::mutex> hold(held);
                for (int k = 0; k < beside; ++k) {
                    host.emplace_back([&held] { std::lock_guard<std::mutex> wait(held); });
                }
                RunHooks hooks;
                hooks.threadsBeside = beside;
                int most = 0;
                hooks.progress = [&](int32_t, int32_t) { most = std::max(most, threadsNow()); };
                Picture dest(source.width, source.height, 3, 1, false);
                const Expected<ImageRunOutcome> outcome =
                    filterPixels(module, source.view(), dest.view(), *run, hooks);
                hold.unlock();
                for (std::thread& thread : host) {
                    thread.join();
                }
                ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
                EXPECT_LE(most - before + 1, threads)
                    << threads << " threads, " << beside << " beside, option " << option;
            }
        }
    }
}

// A writer told of finished rows may encode them at once: they come from the top, every row
// comes, and none changes after it was told, on worker threads and with a selection and an
// alpha plane as the mask that go back over the sampled rows.
TEST_F(ModuleRun, FinishedRowsComeFromTheTopAndStayAsTheyAre) {
    Picture source(300, 240, 4, 1, true);
    std::mt19937 random(11);
    for (uint8_t& byte : source.bytes) {
        byte = uint8_t(random());
    }
    for (const Rect16& selection : {Rect16{0, 0, 240, 300}, Rect16{37, 20, 201, 250}}) {
        for (int threads : {1, 4}) {
            RunRequest request;
            request.rect = std::array<int64_t, 4>{selection.top, selection.left, selection.bottom,
                                                  selection.right};
            request.maskSource = MaskSource::alpha;
            request.threads = threads;
            Expected<ValidatedRun> run = validate(request, source.view());
            ASSERT_TRUE(run.ok()) << describe(run.error());
            Picture plain(source.width, source.height, 4, 1, true);
            ASSERT_TRUE(filterPixels(module, source.view(), plain.view(), *run).ok());

            Picture dest(source.width, source.height, 4, 1, true);
            FinishedRows rows;
            RunHooks hooks;
            hooks.finishedRows = &rows;
            std::vector<uint8_t> seen(dest.bytes.size());
            std::thread watcher([&] {
                for (int32_t told = 0, now; told < dest.height; told = now) {
                    if ((now = rows.waitFor(told + 1)) < 0) {
                        return;
                    }
                    std::memcpy(seen.data() + size_t(told) * dest.stride(),
                                dest.bytes.data() + size_t(told) * dest.stride(),
                                size_t(now - told) * dest.stride());
                }
            });
            Expected<ImageRunOutcome> outcome =
                filterPixels(module, source.view(), dest.view(), *run, hooks);
            const int32_t told = rows.waitFor(0);
            if (told < dest.height) {
                rows.fail(); // lets the watcher go
            }
            watcher.join();
            EXPECT_EQ(told, dest.height);
            ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
            EXPECT_EQ(dest.bytes, plain.bytes) << threads << " threads";
            EXPECT_EQ(seen, dest.bytes) << threads << " threads, selection top " << selection.top;
        }
    }
}

// Threads of the module's own map tiles ahead of the host's calls: the map, the progress
// reports and the point of a cancel are what one thread gives, with and without a mask.
TEST_F(ModuleRun, MappingAheadGivesTheSameMapAndCalls) {
    constexpr int32_t WIDTH = 700, HEIGHT = 333; // tiles on both edges that are not whole
    std::vector<uint8_t> mask(size_t(WIDTH) * HEIGHT);
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = uint8_t(i * 7 % 251);
    }
    struct Outcome {
        std::vector<MapEntry> map;
        std::vector<std::pair<int32_t, int32_t>> progress;
        int16_t result;
    };
    auto run = [&](int threads, const uint8_t* withMask, int cancelAfter) {
        Outcome outcome;
        RunRequest request;
        if (withMask) {
            request.maskSource = MaskSource::pixels;
            request.maskPixels = withMask;
            request.maskWidth = WIDTH;
            request.maskHeight = HEIGHT;
        }
        request.threads = threads;
        request.mode = 0;
        request.amount = 70;
        RunHooks hooks;
        hooks.progress = [&](int32_t done, int32_t total) {
            outcome.progress.emplace_back(done, total);
        };
        hooks.cancelled = [&] { return int(outcome.progress.size()) == cancelAfter; };
        Expected<ValidatedRun> validated = validateMap(request, WIDTH, HEIGHT);
        EXPECT_TRUE(validated.ok());
        if (!validated) {
            return outcome;
        }
        Expected<ImageRunOutcome> ran = mapSelection(module, *validated, hooks, outcome.map);
        EXPECT_TRUE(ran.ok()) << describe(ran.error());
        outcome.result = ran ? ran->filter.result : int16_t(-1);
        return outcome;
    };
    const uint8_t* masks[] = {nullptr, mask.data()};
    for (const uint8_t* withMask : masks) {
        for (int cancelAfter : {-1, 1000}) {
            const Outcome one = run(1, withMask, cancelAfter);
            EXPECT_EQ(one.result, cancelAfter < 0 ? RESULT_OK : RESULT_CANCELLED);
            for (int threads : {2, 8}) {
                const Outcome many = run(threads, withMask, cancelAfter);
                EXPECT_EQ(many.result, one.result) << threads << " threads";
                EXPECT_EQ(many.progress, one.progress) << threads << " threads";
                if (cancelAfter < 0) {
                    EXPECT_TRUE(std::equal(many.map.begin(), many.map.end(), one.map.begin(),
                                           [](const MapEntry& a, const MapEntry& b) {
                                               return std::memcmp(&a, &b, sizeof a) == 0;
                                           }))
                        << threads << " threads, mask " << (withMask != nullptr);
                }
            }
        }
    }
}

} // namespace
} // namespace core
