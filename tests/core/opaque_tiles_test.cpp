// Opaque tiles sampled as plain planes: the rows found opaque, which tiles may skip the alpha
// weighting, and that those give the weighted sampler's bytes.
#include "core/deep_resample.h"
#include "core/image_filter.h"
#include "core/opaque_tiles.h"
#include "core/resample.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace core {
namespace {

constexpr int32_t ONE = 65536;

// An 8-bit image of random colour, alpha its last plane and 255 everywhere.
struct Opaque {
    int32_t width, height;
    int16_t planes;
    std::vector<uint8_t> bytes;
    Opaque(int32_t w, int32_t h, int16_t p, uint32_t seed)
        : width(w), height(h), planes(p), bytes(size_t(w) * size_t(h) * size_t(p)) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = i % size_t(p) == size_t(p - 1) ? 255 : uint8_t(random());
        }
    }
    DeepImage image() {
        return {bytes.data(),       size_t(width) * size_t(planes), width, height, planes, 1,
                int16_t(planes - 1)};
    }
};

// The tile through the weighted sampler and through the plain planes, each into a destination
// of its own the size of the tile's (at destRow, destColumn of it).
void expectSameBytes(Opaque& source, const DeepTile& tile, const std::string& what) {
    const int32_t rows = tile.destRow + tile.geometry.rows,
                  columns = tile.destColumn + tile.geometry.columns;
    std::vector<uint8_t> weighted(size_t(rows) * size_t(columns) * size_t(source.planes), 7);
    std::vector<uint8_t> plain = weighted;
    const DeepImage from = source.image();
    DeepImage to{
        weighted.data(), size_t(columns) * size_t(source.planes), columns, rows, source.planes, 1,
        from.alphaPlane};
    resampleDeepTile(from, to, tile);
    to.pixels = plain.data();
    SamplePlan plan;
    samplePlainPlanes(from, to, tile, plan);
    ASSERT_EQ(plain, weighted) << what;
}

// Every pair of fractions (fy, fx) in 256ths, at an inner pixel of its own, in nearest and
// bilinear: the weighted quotient rounds as the plain sum for each weight the sampler can
// take, against colours of several random images.
TEST(OpaqueTiles, EveryWeightGivesTheWeightedBytes) {
    for (Interpolation kind : {Interpolation::nearest, Interpolation::bilinear}) {
        for (int16_t planes : {2, 4}) {
            for (uint32_t seed : {1u, 2u, 3u}) {
                Opaque source(34, 34, planes, seed * 10 + uint32_t(planes));
                std::vector<MapEntry> map;
                for (int32_t fy = 0; fy < 256; ++fy) {
                    for (int32_t fx = 0; fx < 256; ++fx) {
                        const int32_t i = 1 + (fy * 7 + fx) % 32, j = 1 + (fx * 5 + fy) % 32;
                        map.push_back({i * ONE + fy * 256, j * ONE + fx * 256});
                    }
                }
                DeepTile tile;
                tile.map = map.data();
                tile.geometry.rows = 256;
                tile.geometry.columns = 256;
                tile.geometry.boundsBottom = source.height;
                tile.geometry.boundsRight = source.width;
                tile.interpolation = kind;
                expectSameBytes(source, tile,
                                "interpolation " + std::to_string(int(kind)) + ", " +
                                    std::to_string(planes) + " planes, seed " +
                                    std::to_string(seed));
            }
        }
    }
}

// Random opaque tiles: origins and bounds anywhere in the image (one pixel thick too), maps
// reaching past the bounds and between the 256ths, the tile anywhere in its destination.
TEST(OpaqueTiles, RandomTilesGiveTheWeightedBytes) {
    std::mt19937 random(29);
    auto between = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        const int16_t planes = int16_t(std::vector<int>{2, 3, 4, 5}[size_t(round % 4)]);
        Opaque source(between(1, 40), between(1, 30), planes, uint32_t(round));
        DeepTile tile;
        tile.originRow = between(0, source.height - 1);
        tile.originColumn = between(0, source.width - 1);
        tile.geometry.boundsTop = between(-tile.originRow, source.height - 1 - tile.originRow);
        tile.geometry.boundsBottom =
            between(tile.geometry.boundsTop + 1, source.height - tile.originRow);
        tile.geometry.boundsLeft =
            between(-tile.originColumn, source.width - 1 - tile.originColumn);
        tile.geometry.boundsRight =
            between(tile.geometry.boundsLeft + 1, source.width - tile.originColumn);
        tile.geometry.rows = between(1, 12);
        tile.geometry.columns = between(1, 12);
        tile.destRow = between(0, 3);
        tile.destColumn = between(0, 3);
        tile.interpolation = round % 2 ? Interpolation::bilinear : Interpolation::nearest;
        std::vector<MapEntry> map(size_t(tile.geometry.rows) * size_t(tile.geometry.columns));
        for (MapEntry& entry : map) {
            entry = {between((tile.geometry.boundsTop - 2) * ONE,
                             (tile.geometry.boundsBottom + 2) * ONE),
                     between((tile.geometry.boundsLeft - 2) * ONE,
                             (tile.geometry.boundsRight + 2) * ONE)};
        }
        tile.map = map.data();
        expectSameBytes(source, tile, "round " + std::to_string(round));
    }
}

// A row is opaque only with every alpha 255: one alpha short anywhere in it, first pixel, last
// or between, makes that row alone not opaque; full colour bytes do not count as alpha.
TEST(OpaqueTiles, ARowWithOneAlphaShortIsNotOpaque) {
    struct Case {
        int16_t planes;
        int32_t row, column;
        uint8_t alpha;
    } cases[] = {{4, 0, 0, 254},  {4, 2, 16, 0}, {4, 4, 9, 128},
                 {2, 1, 16, 254}, {5, 3, 0, 1},  {4, 3, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + " planes, row " + std::to_string(c.row) +
                     ", column " + std::to_string(c.column));
        Opaque source(17, 5, c.planes, 5);
        if (c.column >= 0) {
            source.bytes[(size_t(c.row) * 17 + size_t(c.column)) * size_t(c.planes) +
                         size_t(c.planes - 1)] = c.alpha;
        }
        OpaqueRows rows;
        rows.opaque.assign(5, 9);
        markOpaqueRows(source.image(), 0, 3, rows);
        markOpaqueRows(source.image(), 3, 5, rows);
        for (int32_t row = 0; row < 5; ++row) {
            EXPECT_EQ(rows.opaque[size_t(row)], row == c.row && c.column >= 0 ? 0 : 1)
                << "row " << row;
        }
    }
}

// Which tiles skip the weighting: 8-bit, alpha last, nearest or bilinear, and no row of the
// bounds (in the tile's frame, from its origin) short of opaque; row 6 of 10 is not.
TEST(OpaqueTiles, OnlyTilesOfOpaqueRowsInNearestOrBilinearSkipTheWeighting) {
    OpaqueRows rows;
    rows.opaque.assign(10, 1);
    rows.opaque[6] = 0;
    countOpaqueRows(rows);
    Opaque picture(8, 10, 4, 1);
    struct Case {
        const char* what;
        int16_t bytesPerSample, alphaPlane;
        Interpolation interpolation;
        int32_t originRow, boundsTop, boundsBottom;
        bool plain;
    } cases[] = {
        {"rows above it", 1, 3, Interpolation::bilinear, 0, 0, 6, true},
        {"rows below it", 1, 3, Interpolation::nearest, 7, 0, 3, true},
        {"bounds from the origin up", 1, 3, Interpolation::bilinear, 9, -2, 1, true},
        {"bounds over it", 1, 3, Interpolation::bilinear, 2, 0, 5, false},
        {"its row alone", 1, 3, Interpolation::nearest, 6, 0, 1, false},
        {"bicubic", 1, 3, Interpolation::bicubic, 0, 0, 6, false},
        {"16 bits", 2, 3, Interpolation::bilinear, 0, 0, 6, false},
        {"no alpha", 1, -1, Interpolation::bilinear, 0, 0, 6, false},
        {"alpha not last", 1, 0, Interpolation::bilinear, 0, 0, 6, false},
        {"bounds past the image", 1, 3, Interpolation::bilinear, 8, 0, 3, false},
    };
    for (const Case& c : cases) {
        DeepImage image = picture.image();
        image.bytesPerSample = c.bytesPerSample;
        image.alphaPlane = c.alphaPlane;
        DeepTile tile;
        tile.geometry.rows = 4;
        tile.geometry.columns = 4;
        tile.originRow = c.originRow;
        tile.geometry.boundsTop = c.boundsTop;
        tile.geometry.boundsBottom = c.boundsBottom;
        tile.geometry.boundsRight = 8;
        tile.interpolation = c.interpolation;
        EXPECT_EQ(samplesAsPlainPlanes(image, tile, rows), c.plain) << c.what;
    }
}

// A whole run of the module on opaque RGBA, whose tiles skip the weighting, and on the same
// colours without alpha, which were never weighted: the colours agree and alpha stays 255, on
// one thread and on several. With the lower half at alpha 254 the tiles reading it are
// weighted, the others not, and the bytes are the same on any number of threads.
class OpaqueRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(testing_support::failureText(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
                  "");
    }
    std::vector<uint8_t> filter(std::vector<uint8_t>& bytes, int16_t planes, int32_t option,
                                int threads) {
        PixelView view;
        view.width = WIDTH;
        view.height = HEIGHT;
        view.planes = planes;
        view.hasAlpha = planes == 4;
        view.pixels = bytes.data();
        view.stride = size_t(WIDTH) * size_t(planes);
        std::vector<uint8_t> out(bytes.size());
        PixelView dest = view;
        dest.pixels = out.data();
        RunRequest request;
        request.interpolation = option;
        request.threads = threads;
        request.mode = 2;
        request.amount = 70;
        request.ridges = 4;
        Expected<ValidatedRun> run = validate(request, view);
        EXPECT_TRUE(run.ok()) << describe(run.error());
        if (run) {
            Expected<ImageRunOutcome> outcome = filterPixels(module, view, dest, *run);
            EXPECT_TRUE(outcome.ok()) << describe(outcome.error());
        }
        return out;
    }
    static constexpr int32_t WIDTH = 230, HEIGHT = 170;
    LoadedModule module;
};

TEST_F(OpaqueRun, OpaqueRgbaGivesTheColoursOfRgb) {
    std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3);
    std::mt19937 random(41);
    for (uint8_t& byte : rgb) {
        byte = uint8_t(random());
    }
    for (bool halfOpaque : {false, true}) {
        std::vector<uint8_t> rgba(size_t(WIDTH) * HEIGHT * 4);
        for (size_t k = 0; k < size_t(WIDTH) * HEIGHT; ++k) {
            std::copy_n(&rgb[k * 3], 3, &rgba[k * 4]);
            rgba[k * 4 + 3] = halfOpaque && k >= size_t(WIDTH) * HEIGHT / 2 ? 254 : 255;
        }
        for (int32_t option : {OPTION_NEAREST, OPTION_BILINEAR}) {
            SCOPED_TRACE("option " + std::to_string(option) + (halfOpaque ? ", half opaque" : ""));
            const std::vector<uint8_t> one = filter(rgba, 4, option, 1);
            EXPECT_EQ(filter(rgba, 4, option, 4), one) << "on 4 threads";
            if (halfOpaque) {
                continue;
            }
            const std::vector<uint8_t> colours = filter(rgb, 3, option, 1);
            ASSERT_NE(colours, rgb);
            for (size_t k = 0; k < size_t(WIDTH) * HEIGHT; ++k) {
                ASSERT_TRUE(std::equal(&one[k * 4], &one[k * 4 + 3], &colours[k * 3]))
                    << "pixel " << k;
                ASSERT_EQ(one[k * 4 + 3], 255) << "pixel " << k;
            }
        }
    }
}

} // namespace
} // namespace core
