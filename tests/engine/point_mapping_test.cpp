// The per-point mapping: fixed points, the profile's edge, the axes of the pond mode, the mask,
// unknown modes, the preview's grid, and large selections against the 16-bit arithmetic.
#include "engine/point_mapping.h"

#include "engine/distance.h"
#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using engine::CoordinateEntry;

// One run's geometry and tables, built the way the module builds them for a selection.
struct Selection {
    engine::MappingGeometry geometry{};
    engine::RippleProfile profile{};
    std::vector<int32_t> ripple, cosine;
    std::vector<int16_t> angleIndex;
    engine::RippleTables tables{};

    Selection(int32_t width, int32_t height, int16_t mode, int16_t amount, int16_t ridges = 5) {
        geometry = {width,
                    height,
                    width >> 1,
                    height >> 1,
                    FIXRATIO(int16_t(width), int16_t(height)),
                    FIXRATIO(int16_t(height), int16_t(width))};
        const int32_t extent = 4 * std::max(width, height);
        profile = {amount, ridges, extent, LONGHYPOT(extent, extent)};
        const size_t entries = size_t(engine::profileEntries(profile));
        if (mode == engine::MODE_AROUND) {
            ripple.resize(engine::ROTATION_ENTRIES);
            cosine.resize(engine::ROTATION_ENTRIES);
            angleIndex.resize(entries);
            engine::fillAngleIndexTable(profile, angleIndex);
            engine::fillRotationTables(engine::angleStep(engine::twistScale(amount)), ripple,
                                       cosine);
        } else if (mode == engine::MODE_OUT) {
            ripple.resize(entries);
            engine::fillScaleTable(profile, ripple);
        } else if (mode == engine::MODE_POND) {
            ripple.resize(entries);
            engine::fillDisplacementTable(profile, ripple);
        }
        tables = {mode, ripple, cosine, angleIndex};
    }

    std::vector<CoordinateEntry> mapRow(int32_t row, const uint8_t* mask = nullptr) const {
        std::vector<CoordinateEntry> out(geometry.selectionWidth);
        engine::mapPoints(geometry, tables, row, 0, 1, geometry.selectionWidth, mask, out.data());
        return out;
    }

    // The distance index of a pixel, as the mapping measures it.
    int32_t distance(int32_t row, int32_t column) const {
        int32_t dy = (row - geometry.centreY) * 65536;
        int32_t dx = (column - geometry.centreX) * 65536;
        if (geometry.selectionWidth > geometry.selectionHeight)
            dy = FIXMUL(dy, geometry.widthToHeight);
        if (geometry.selectionWidth < geometry.selectionHeight)
            dx = FIXMUL(dx, geometry.heightToWidth);
        return engine::distanceIndex(dx >> 13, dy >> 13);
    }
};

bool atItself(const CoordinateEntry& e, int32_t row, int32_t column) {
    return e.y == row * 65536 && e.x == column * 65536;
}

constexpr int16_t MODES[] = {engine::MODE_AROUND, engine::MODE_OUT, engine::MODE_POND};
constexpr int16_t AMOUNTS[] = {-100, -10, 10, 100};

TEST(PointMapping, CentreMapsToItselfTurningAndAlongTheRay) {
    for (int16_t mode : {engine::MODE_AROUND, engine::MODE_OUT}) {
        for (int16_t amount : AMOUNTS) {
            for (auto [w, h] : {std::pair{64, 64}, {300, 100}, {33, 90}}) {
                const Selection run(w, h, mode, amount);
                const auto row = run.mapRow(h / 2);
                EXPECT_TRUE(atItself(row[w / 2], h / 2, w / 2))
                    << mode << " " << amount << " " << w << "x" << h;
            }
        }
    }
}

TEST(PointMapping, SquareWithoutDistortionLandsOnWholePixels) {
    for (int16_t mode : MODES) {
        const Selection run(48, 48, mode, 0);
        for (int32_t r = 0; r < 48; ++r) {
            const auto row = run.mapRow(r);
            for (int32_t c = 0; c < 48; ++c)
                ASSERT_TRUE(atItself(row[c], r, c)) << mode << " " << r << "," << c;
        }
    }
}

TEST(PointMapping, NothingBeyondTheExtentMovesAndInsideSomethingDoes) {
    for (int16_t mode : MODES) {
        for (int16_t amount : AMOUNTS) {
            const Selection run(64, 64, mode, amount);
            int moved = 0;
            for (int32_t r = 0; r < 64; ++r) {
                const auto row = run.mapRow(r);
                for (int32_t c = 0; c < 64; ++c) {
                    if (run.distance(r, c) >= run.profile.profileExtent)
                        ASSERT_TRUE(atItself(row[c], r, c)) << mode << " " << r << "," << c;
                    else
                        moved += !atItself(row[c], r, c);
                }
            }
            EXPECT_GT(moved, 1000) << mode << " " << amount;
        }
    }
}

TEST(PointMapping, PondMovesBothAxesAlikeInASquare) {
    for (int16_t amount : AMOUNTS) {
        const Selection run(50, 50, engine::MODE_POND, amount);
        for (int32_t r = 0; r < 50; ++r) {
            const auto row = run.mapRow(r);
            for (int32_t c = 0; c < 50; ++c)
                ASSERT_EQ(row[c].y - r * 65536, row[c].x - c * 65536) << r << "," << c;
        }
    }
}

// A mask row of 0 and 255 bytes: the unselected pixels stay, the selected ones follow the
// unmasked mapping closely (weight 255/256).
TEST(PointMapping, MaskZeroStaysAndFullMaskNearlyFollows) {
    std::vector<uint8_t> mask(64);
    for (size_t c = 0; c < mask.size(); ++c)
        mask[c] = (c / 3) % 2 ? 255 : 0;
    for (int16_t mode : MODES) {
        const Selection run(64, 64, mode, 100);
        for (int32_t r : {5, 20, 32, 40}) {
            const auto masked = run.mapRow(r, mask.data());
            const auto plain = run.mapRow(r);
            for (int32_t c = 0; c < 64; ++c) {
                if (mask[c] == 0) {
                    ASSERT_TRUE(atItself(masked[c], r, c)) << mode << " " << r << "," << c;
                } else {
                    // Modes 1 and 2 lose 1/256 of the move; mode 0 up to 17 turn steps
                    // (4096 / 256 + 1, of 57/65536 radians) at the pixel's radius.
                    const int32_t radius = std::abs(r - 32) + std::abs(c - 32) + 1;
                    const int32_t slackY = mode == engine::MODE_AROUND
                                               ? 1000 * radius
                                               : std::abs(plain[c].y - r * 65536) / 200 + 9000;
                    const int32_t slackX = mode == engine::MODE_AROUND
                                               ? 1000 * radius
                                               : std::abs(plain[c].x - c * 65536) / 200 + 9000;
                    ASSERT_NEAR(masked[c].y, plain[c].y, slackY) << mode << " " << r << "," << c;
                    ASSERT_NEAR(masked[c].x, plain[c].x, slackX) << mode << " " << r << "," << c;
                }
            }
        }
    }
}

TEST(PointMapping, UnknownModeOrMissingTableLeavesEveryPixel) {
    Selection unknown(40, 30, engine::MODE_POND, 100);
    unknown.tables.mode = 3;
    Selection withoutTables(40, 30, engine::MODE_AROUND, 100);
    withoutTables.tables.angleIndex = {};
    Selection pondWithoutTable(40, 30, engine::MODE_POND, 100);
    pondWithoutTable.tables.ripple = {};
    std::vector<uint8_t> mask(40, 255);
    for (const Selection* run : {&unknown, &withoutTables, &pondWithoutTable}) {
        for (int32_t r : {0, 15, 29}) {
            for (const uint8_t* m : {(const uint8_t*)nullptr, (const uint8_t*)mask.data()}) {
                const auto row = run->mapRow(r, m);
                for (int32_t c = 0; c < 40; ++c)
                    ASSERT_TRUE(atItself(row[c], r, c)) << r << "," << c;
            }
        }
    }
}

// The live preview maps every previewScale-th point of the same formula.
TEST(PointMapping, GridPointsAreThoseOfTheFullRow) {
    std::vector<uint8_t> mask(90);
    for (size_t c = 0; c < mask.size(); ++c)
        mask[c] = uint8_t(c * 37);
    for (int16_t mode : MODES) {
        const Selection run(90, 61, mode, -37, 3);
        for (const uint8_t* m : {(const uint8_t*)nullptr, (const uint8_t*)mask.data()}) {
            const auto full = run.mapRow(21, m);
            std::vector<CoordinateEntry> grid(30);
            engine::mapPoints(run.geometry, run.tables, 21, 0, 3, 30, m, grid.data());
            for (int32_t k = 0; k < 30; ++k) {
                ASSERT_EQ(grid[k].y, full[3 * k].y) << mode << " " << k;
                ASSERT_EQ(grid[k].x, full[3 * k].x) << mode << " " << k;
            }
            std::vector<CoordinateEntry> tail(10);
            engine::mapPoints(run.geometry, run.tables, 21, 80, 1, 10, m, tail.data());
            for (int32_t k = 0; k < 10; ++k)
                ASSERT_EQ(tail[k].x, full[80 + k].x) << mode << " " << k;
        }
    }
}

// The mapping as the 16-bit module computes it: 16-bit offsets, SHORTHYPOT of the low 16 bits
// of the shifted offsets, and table byte offsets formed in 16 bits. `wrapped` tells whether any
// of those 16-bit steps lost bits for this pixel.
CoordinateEntry sixteenBitEntry(const Selection& run, int32_t row, int32_t column,
                                const uint8_t* mask, bool& wrapped) {
    const auto& g = run.geometry;
    int32_t dy = int32_t(uint32_t(uint16_t(row - g.centreY)) << 16);
    int32_t dx = int32_t(uint32_t(uint16_t(column - g.centreX)) << 16);
    if (g.selectionWidth > g.selectionHeight)
        dy = FIXMUL(dy, g.widthToHeight);
    if (g.selectionWidth < g.selectionHeight)
        dx = FIXMUL(dx, g.heightToWidth);
    const int32_t a = dx >> 13, b = dy >> 13;
    const int32_t n = SHORTHYPOT(int16_t(a), int16_t(b));
    wrapped = a != int16_t(a) || b != int16_t(b) || n >= 16384;
    const int32_t index4 = uint16_t(n * 4) / 4, index2 = uint16_t(n * 2) / 2;
    const int32_t weight = mask ? int32_t(mask[column]) << 8 : 0;
    int32_t nx = 0, ny = 0;
    if (run.tables.mode == engine::MODE_AROUND) {
        int32_t p = run.angleIndex[index2];
        if (mask)
            p = int32_t(uint32_t(FIXMUL(p << 16, weight)) >> 16);
        nx = FRACMUL(dx, run.cosine[p]) - FRACMUL(dy, run.ripple[p]);
        ny = FRACMUL(dx, run.ripple[p]) + FRACMUL(dy, run.cosine[p]);
    } else if (run.tables.mode == engine::MODE_OUT) {
        int32_t k = run.ripple[index4];
        if (mask)
            k = int32_t(uint32_t(FIXMUL(int32_t(uint32_t(k) - 65536), weight)) + 65536);
        nx = FIXMUL(dx, k);
        ny = FIXMUL(dy, k);
    } else {
        int32_t d = run.ripple[index4];
        if (mask)
            d = FIXMUL(weight, d);
        nx = dx + d;
        ny = dy + d;
    }
    if (g.selectionWidth > g.selectionHeight)
        ny = FIXMUL(ny, g.heightToWidth);
    if (g.selectionWidth < g.selectionHeight)
        nx = FIXMUL(nx, g.widthToHeight);
    return {g.centreY * 65536 + ny, g.centreX * 65536 + nx};
}

// Identical to the 16-bit arithmetic wherever that does not wrap: everywhere at a side of 2896,
// and inside distance index 16384 beyond; farther out the 16-bit offsets would have read the
// entries of smaller distances, so the corners of a large square would have moved.
TEST(PointMapping, LargeSelectionsMatchTheSixteenBitArithmeticWhereItHolds) {
    struct Case {
        int32_t width, height, rowStep;
        int16_t mode;
    };
    const Case cases[] = {
        {2896, 2896, 181, engine::MODE_AROUND}, {2896, 2896, 181, engine::MODE_OUT},
        {2896, 2896, 181, engine::MODE_POND},   {2896, 1000, 97, engine::MODE_OUT},
        {1000, 2896, 181, engine::MODE_AROUND}, {4000, 4000, 250, engine::MODE_POND},
        {4000, 4000, 250, engine::MODE_AROUND}, {3500, 1200, 150, engine::MODE_OUT},
    };
    for (const Case& c : cases) {
        const Selection run(c.width, c.height, c.mode, 100, 7);
        std::vector<uint8_t> mask(c.width);
        for (int32_t x = 0; x < c.width; ++x)
            mask[x] = uint8_t(x * 7 + 11);
        int compared = 0, beyond = 0;
        for (int32_t r = 0; r < c.height; r += c.rowStep) {
            for (const uint8_t* m : {(const uint8_t*)nullptr, (const uint8_t*)mask.data()}) {
                const auto row = run.mapRow(r, m);
                for (int32_t x = 0; x < c.width; ++x) {
                    bool wrapped = false;
                    const CoordinateEntry old = sixteenBitEntry(run, r, x, m, wrapped);
                    if (!wrapped) {
                        ++compared;
                        ASSERT_EQ(row[x].y, old.y) << c.width << "x" << c.height << " " << r << ","
                                                   << x << " mode " << c.mode;
                        ASSERT_EQ(row[x].x, old.x) << c.width << "x" << c.height << " " << r << ","
                                                   << x << " mode " << c.mode;
                    } else if (c.width == c.height &&
                               run.distance(r, x) >= run.profile.profileExtent) {
                        ++beyond;
                        ASSERT_TRUE(atItself(row[x], r, x)) << c.width << " " << r << "," << x;
                    }
                }
            }
        }
        EXPECT_GT(compared, 0);
        if (c.width == 2896) {
            EXPECT_EQ(beyond, 0);
        }
        if (c.width == 4000) {
            EXPECT_GT(beyond, 0);
        }
    }
}

// The largest selection a rectangle holds: the centre stays, the corners lie beyond the
// extent and stay, and every look-up stays inside its table.
TEST(PointMapping, LargestSquareSelection) {
    for (int16_t mode : MODES) {
        const Selection run(32767, 32767, mode, -100, 20);
        ASSERT_EQ(run.profile.profileExtent, 131068);
        for (int32_t r : {0, 8000, 16383, 32766}) {
            const auto row = run.mapRow(r);
            EXPECT_TRUE(atItself(row[0], r, 0)) << mode << " " << r;
            EXPECT_TRUE(atItself(row[32766], r, 32766)) << mode << " " << r;
            if (r == 16383 && mode != engine::MODE_POND) {
                EXPECT_TRUE(atItself(row[16383], r, 16383)) << mode;
            }
            // Within the ripples something moves, and only as far as a turn about the centre
            // or a shift of at most 200 pixels carries it: nothing wraps around.
            int moved = 0;
            for (int32_t x = 0; x < 32767; ++x) {
                moved += !atItself(row[x], r, x);
                // A wrapped position would land far below zero.
                for (int32_t coordinate : {row[x].y, row[x].x})
                    ASSERT_GT(coordinate, -7000 * 65536) << mode << " " << r << "," << x;
            }
            if (r == 16383 || r == 8000) {
                EXPECT_GT(moved, 100) << mode << " " << r;
            }
        }
    }
}

// The chunked loops (baseline and AVX2) give the plain loop's bits for every point: module-built
// and random tables (overflowing products, clamped angle indices), every frame, masks, grid
// steps, runs shorter and longer than a chunk, and sides on both sides of the huge frame.
TEST(PointMapping, EveryLoopGivesThePlainLoopsBits) {
    struct Case {
        int32_t width, height, step, first, count;
    };
    const Case cases[] = {
        {64, 64, 1, 0, 64},          {300, 100, 1, 0, 300},
        {100, 300, 1, 7, 93},        {6000, 4000, 1, 2944, 128},
        {4000, 6000, 1, 0, 200},     {90, 61, 3, 1, 29},
        {33, 90, 2, 0, 17},          {1, 1, 1, 0, 1},
        {2896, 1000, 1, 2800, 96},   {16383, 200, 1, 0, 16383},
        {16384, 300, 1, 16000, 384}, {5, 9000, 1, 0, 5},
    };
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const Case& c : cases) {
        for (int16_t mode : MODES) {
            // 0: the module's tables; 1: wild entries, every few an extreme one, so that
            // products overflow every way; 2: moderate entries (below 2^19), so that chunks
            // lie on both sides of the bounds where the products stop fitting 32 bits.
            for (int tables : {0, 1, 2}) {
                Selection run(c.width, c.height, mode, tables ? 100 : -63, 6);
                if (tables) {
                    const int32_t extremes[] = {INT32_MIN, INT32_MAX,  0,     -1,    1,
                                                1 << 30,   -(1 << 30), 65536, -65536};
                    auto entry = [&] {
                        const uint32_t r = next();
                        if (tables == 2)
                            return int32_t(r) >> 13;
                        return r % 4 == 0 ? extremes[(r >> 8) % std::size(extremes)] : int32_t(r);
                    };
                    for (int32_t& v : run.ripple)
                        v = entry();
                    for (int32_t& v : run.cosine)
                        v = entry();
                    for (int16_t& v : run.angleIndex)
                        v = int16_t(next() % 2 ? next() % 5000 : next() % 32768);
                    // Centres off the middle, some far outside, so that the offsets reach
                    // their 16-bit limits; some ratios beyond 1.0 or negative.
                    const bool far = next() % 2;
                    run.geometry.centreX =
                        far ? int16_t(next()) : int32_t(next() % uint32_t(c.width));
                    run.geometry.centreY =
                        far ? int16_t(next()) : int32_t(next() % uint32_t(c.height));
                    if (next() % 3 == 0) {
                        run.geometry.widthToHeight = int32_t(next()) >> (next() % 16);
                        run.geometry.heightToWidth = int32_t(next()) >> (next() % 16);
                    }
                }
                std::vector<uint8_t> mask(size_t(c.first) + size_t(c.count) * c.step);
                for (uint8_t& m : mask)
                    m = uint8_t(next() >> 24);
                mask[c.first] = 0;
                mask.back() = 255;
                for (int32_t row : {0, c.height / 2, c.height - 1, int32_t(next() % c.height)}) {
                    for (const uint8_t* m :
                         {(const uint8_t*)nullptr, (const uint8_t*)mask.data()}) {
                        std::vector<CoordinateEntry> plain(c.count), chunked(c.count);
                        engine::mapPointsBy(engine::MappingPath::Scalar, run.geometry, run.tables,
                                            row, c.first, c.step, c.count, m, plain.data());
                        for (auto path : {engine::MappingPath::Vector, engine::MappingPath::Avx2}) {
                            std::fill(chunked.begin(), chunked.end(), CoordinateEntry{-1, -1});
                            engine::mapPointsBy(path, run.geometry, run.tables, row, c.first,
                                                c.step, c.count, m, chunked.data());
                            for (int32_t k = 0; k < c.count; ++k) {
                                ASSERT_EQ(chunked[k].y, plain[k].y)
                                    << c.width << "x" << c.height << " mode " << mode << " row "
                                    << row << " point " << k << " path " << int(path);
                                ASSERT_EQ(chunked[k].x, plain[k].x)
                                    << c.width << "x" << c.height << " mode " << mode << " row "
                                    << row << " point " << k << " path " << int(path);
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
