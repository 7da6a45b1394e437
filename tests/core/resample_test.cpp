// Sampling a plane through a coordinate map: each interpolation, edges and clamping.
#include "core/resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

constexpr int32_t ONE = 65536;

// A 4 x 4 plane interleaved with a second plane that must never be read into the result.
struct Fixture {
    std::vector<uint8_t> source = std::vector<uint8_t>(4 * 4 * 2);
    Fixture() {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                source[size_t(i * 8 + j * 2)] = uint8_t(10 * i + 60 * j); // plane 0
                source[size_t(i * 8 + j * 2 + 1)] = 255;                  // plane 1
            }
        }
    }
    uint8_t at(int i, int j) const { return source[size_t(i * 8 + j * 2)]; }

    std::vector<uint8_t> sample(const std::vector<MapEntry>& map, Interpolation kind) const {
        std::vector<uint8_t> dest(map.size() * 2, 7);
        PlaneResample job{
            map.data(), source.data(), dest.data(), {1, int32_t(map.size()), 0, 4, 0, 4}, 8, 2, 0,
            2,          kind};
        job.destRowStride = int32_t(map.size()) * 2;
        resamplePlane(job);
        for (size_t i = 0; i < map.size(); ++i) {
            EXPECT_EQ(dest[i * 2 + 1], 7) << "the other plane was written at " << i;
        }
        std::vector<uint8_t> plane;
        for (size_t i = 0; i < map.size(); ++i) {
            plane.push_back(dest[i * 2]);
        }
        return plane;
    }
};

TEST(Resample, IntegerPositionsGiveThePixelsThemselvesInEveryInterpolation) {
    Fixture fixture;
    std::vector<MapEntry> map;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            map.push_back({i * ONE, j * ONE});
            expected.push_back(fixture.at(i, j));
        }
    }
    for (Interpolation kind :
         {Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic}) {
        EXPECT_EQ(fixture.sample(map, kind), expected) << "interpolation " << int(kind);
    }
}

TEST(Resample, BetweenPixels) {
    Fixture fixture;
    // (1.5, 1.5): corners 70, 130, 80, 140.
    std::vector<MapEntry> map = {{ONE + ONE / 2, ONE + ONE / 2},
                                 {ONE + ONE / 4, 2 * ONE},
                                 {ONE + ONE / 2 - 1, ONE + ONE / 2 - 1}};
    EXPECT_EQ(fixture.sample(map, Interpolation::bilinear), (std::vector<uint8_t>{105, 133, 105}));
    // Halfway rounds up; just below halfway rounds down.
    EXPECT_EQ(fixture.sample(map, Interpolation::nearest),
              (std::vector<uint8_t>{fixture.at(2, 2), fixture.at(1, 2), fixture.at(1, 1)}));
    // The plane is linear in both axes, which Catmull-Rom reproduces inside the plane.
    EXPECT_EQ(fixture.sample(map, Interpolation::bicubic), (std::vector<uint8_t>{105, 133, 105}));
}

// A position a few 65536ths of a pixel either side of a pixel is that pixel in every
// interpolation: the bilinear weights are the nearest 256ths, not the fraction cut short
// (which would give a position just above a pixel 255/256 of the pixel above it).
TEST(Resample, PositionsJustOffAPixelGiveThatPixel) {
    Fixture fixture;
    std::vector<MapEntry> map;
    std::vector<uint8_t> expected;
    for (const int32_t off : {-127, -4, -1, 1, 4, 127}) {
        for (const auto& [i, j] : {std::pair{1, 2}, {2, 1}, {3, 3}, {0, 0}}) {
            map.push_back({i * ONE + off, j * ONE});
            map.push_back({i * ONE, j * ONE + off});
            map.push_back({i * ONE + off, j * ONE - off});
            for (int k = 0; k < 3; ++k) {
                expected.push_back(fixture.at(i, j));
            }
        }
    }
    for (Interpolation kind :
         {Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic}) {
        EXPECT_EQ(fixture.sample(map, kind), expected) << "interpolation " << int(kind);
    }
}

// Half a 256th of a pixel rounds up to the next 256th, directly and through a plan (whose taps
// are worked out four at a time): between 0 and 255 a 256th is one level.
TEST(Resample, BilinearWeightsAreTheNearest256ths) {
    const std::vector<uint8_t> source = {0, 255};
    const std::vector<MapEntry> map = {{0, 128}, {0, 127}, {0, ONE - 128}, {0, ONE - 129}};
    const std::vector<uint8_t> expected = {1, 0, 255, 254};
    std::vector<uint8_t> direct(4), planned(4);
    PlaneResample job{
        map.data(), source.data(),          direct.data(), {1, 4, 0, 1, 0, 2}, 2, 1, 4,
        1,          Interpolation::bilinear};
    resamplePlane(job);
    EXPECT_EQ(direct, expected);
    job.dest = planned.data();
    SamplePlan plan;
    resamplePlanned(job, plan);
    EXPECT_EQ(planned, expected);
}

TEST(Resample, PositionsOutsideTheBoundsTakeTheNearestEdgePixel) {
    Fixture fixture;
    std::vector<MapEntry> map = {{-5 * ONE, -ONE / 2},     // above the top-left corner
                                 {2 * ONE, 9 * ONE},       // right of row 2
                                 {3 * ONE + ONE / 2, ONE}, // half a pixel below the last row
                                 {INT32_MAX, INT32_MIN}};  // far away
    std::vector<uint8_t> expected = {fixture.at(0, 0), fixture.at(2, 3), fixture.at(3, 1),
                                     fixture.at(3, 0)};
    for (Interpolation kind :
         {Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic}) {
        EXPECT_EQ(fixture.sample(map, kind), expected) << "interpolation " << int(kind);
    }
}

TEST(Resample, BicubicStaysWithinTheByteRange) {
    // A sharp step overshoots with Catmull-Rom; the result clamps to 0 and 255.
    std::vector<uint8_t> source = {0, 0, 255, 255};
    std::vector<MapEntry> map = {{0, ONE / 4}, {0, 2 * ONE + 3 * ONE / 4}};
    std::vector<uint8_t> dest(2);
    PlaneResample job{map.data(), source.data(),         dest.data(), {1, 2, 0, 1, 0, 4}, 4, 1, 2,
                      1,          Interpolation::bicubic};
    resamplePlane(job);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[1], 255);
}

TEST(Resample, OptionValues) {
    EXPECT_EQ(interpolationForOption(0), Interpolation::nearest);
    EXPECT_EQ(interpolationForOption(1), Interpolation::bilinear);
    EXPECT_EQ(interpolationForOption(2), Interpolation::bicubic);
    EXPECT_EQ(interpolationForOption(-1), Interpolation::bilinear);
    EXPECT_EQ(interpolationForOption(7), Interpolation::bilinear);
}

} // namespace
} // namespace core

namespace core {
namespace {

// The decoded plan must give resamplePlane's bytes exactly, in each interpolation, for every
// plane that reuses it and after the map changes, and all planes at once, including positions at
// and beyond the last row and column and a source one pixel wide or tall, with pixels of 2 to 5
// planes (the source ends at its last pixel, so a read beyond it shows under the address
// sanitizer).
TEST(Resample, PlannedSamplingEqualsDirectSampling) {
    for (const int32_t planes : {2, 3, 4, 5}) {
        for (Interpolation kind :
             {Interpolation::bilinear, Interpolation::nearest, Interpolation::bicubic}) {
            const int32_t width = 13, height = 9;
            std::vector<uint8_t> source(size_t(width * height * planes));
            for (size_t i = 0; i < source.size(); ++i) {
                source[i] = uint8_t(i * 37 + (i >> 3) * 11);
            }
            uint32_t seed = 12345;
            auto next = [&seed]() {
                seed = seed * 1103515245u + 12345u;
                return int32_t(seed >> 8);
            };
            SamplePlan plan, wholePlan;
            for (int round = 0; round < 5; ++round) {
                const int32_t rows = 7, columns = 11;
                std::vector<MapEntry> map(size_t(rows * columns));
                for (MapEntry& entry : map) {
                    entry = {next() % (14 * ONE) - 2 * ONE, next() % (18 * ONE) - 2 * ONE};
                }
                map[0] = {(height - 1) * ONE, (width - 1) * ONE}; // the last pixel exactly
                map[1] = {(height - 1) * ONE + 5, 3 * ONE + 7};
                int32_t boundsRight = round == 3 ? 1 : width;   // a source one column wide
                int32_t boundsBottom = round == 4 ? 1 : height; // one row tall
                // All planes at once into rows with a gap after each, which stays as it was.
                const int32_t wholeStride = columns * planes + 3;
                std::vector<uint8_t> allPlanes(size_t(rows * wholeStride), 7);
                const PlaneResample allJob{map.data(),
                                           source.data(),
                                           allPlanes.data(),
                                           {rows, columns, 0, boundsBottom, 0, boundsRight},
                                           width * planes,
                                           planes,
                                           wholeStride,
                                           planes,
                                           kind};
                resampleWholePixels(allJob, wholePlan);
                for (int32_t plane = 0; plane < planes; ++plane) {
                    std::vector<uint8_t> direct(map.size()), planned(map.size());
                    PlaneResample job{map.data(),
                                      source.data() + plane,
                                      direct.data(),
                                      {rows, columns, 0, boundsBottom, 0, boundsRight},
                                      width * planes,
                                      planes,
                                      columns,
                                      1,
                                      kind};
                    resamplePlane(job);
                    job.dest = planned.data();
                    resamplePlanned(job, plan);
                    ASSERT_EQ(planned, direct) << planes << " planes, interpolation " << int(kind)
                                               << ", round " << round << " plane " << plane;
                    // Sampling every plane of the pixels at the first request gives the same bytes.
                    std::vector<uint8_t> whole(map.size());
                    job.dest = whole.data();
                    PixelSource pixels{source.data(), planes, plane};
                    resamplePlanned(job, wholePlan, &pixels);
                    ASSERT_EQ(whole, direct)
                        << planes << " planes, interpolation " << int(kind)
                        << ", whole pixels, round " << round << " plane " << plane;
                    for (int32_t row = 0; row < rows; ++row) {
                        for (int32_t column = 0; column < columns; ++column) {
                            ASSERT_EQ(
                                allPlanes[size_t(row * wholeStride + column * planes + plane)],
                                direct[size_t(row * columns + column)])
                                << planes << " planes, interpolation " << int(kind)
                                << ", all planes at once, round " << round << " plane " << plane
                                << " at " << row << "," << column;
                        }
                    }
                }
                for (int32_t row = 0; row < rows; ++row) {
                    for (int32_t gap = columns * planes; gap < wholeStride; ++gap) {
                        ASSERT_EQ(allPlanes[size_t(row * wholeStride + gap)], 7)
                            << "row " << row << ": a byte past the pixels written";
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace core
