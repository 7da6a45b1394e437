// The ripple profile tables: the entries the module is known to hold, steps and the edge.
#include "engine/ripple_profile.h"

#include "fixmath/fixmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using engine::RippleProfile;

// The 300 x 100 selection's profile: E = 4 x 300, R = SHORTHYPOT(1200, 1200).
constexpr RippleProfile SELECTION_300X100{10, 5, 1200, 1697};

// The table gets profileEntries entries, which is the radius plus one (1698 for a radius of 1697),
// so that both index 0 and index profileRadius can be read.
std::vector<int16_t> angleIndexTable(const RippleProfile& profile) {
    std::vector<int16_t> table(engine::profileEntries(profile));
    engine::fillAngleIndexTable(profile, table);
    return table;
}

std::vector<int32_t> scaleTable(const RippleProfile& profile) {
    std::vector<int32_t> table(engine::profileEntries(profile));
    engine::fillScaleTable(profile, table);
    return table;
}

std::vector<int32_t> displacementTable(const RippleProfile& profile) {
    std::vector<int32_t> table(engine::profileEntries(profile));
    engine::fillDisplacementTable(profile, table);
    return table;
}

// The scale and displacement entries check each other through one shift g. At i = 120, g = 36
// gives (120 - 36) / 120 = 0.7, or 45875 in 16.16, and g / 2 = 18, of which 1179647 is one unit
// short. At i = 600, g = 20 gives 63351 and 655359.
TEST(RippleProfile, KnownEntriesOfTheThreeModes) {
    const auto angles = angleIndexTable(SELECTION_300X100);
    ASSERT_EQ(angles.size(), 1698u);
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(angles[60], 1821);
    EXPECT_EQ(angles[600], 1916);
    EXPECT_EQ(angles[1200], 0);

    const auto scales = scaleTable(SELECTION_300X100);
    // Entry 0 has radius 0 as its divisor, so it holds the quotient's saturated value rather than
    // a ratio.
    EXPECT_EQ(scales[0], 0x7FFFFFFF);
    EXPECT_EQ(scales[120], 45875);
    EXPECT_EQ(scales[600], 63351);
    EXPECT_EQ(scales[1200], 65536);

    const auto shifts = displacementTable(SELECTION_300X100);
    EXPECT_EQ(shifts[120], 1179647);
    EXPECT_EQ(shifts[600], 655359);
    EXPECT_EQ(shifts[1200], 0);
}

// The steps are the twist divided by 2048 and rounded down, not toward zero, so opposite amounts
// do not give opposite steps: 11497 / 2048 = 5.6 gives 5, while -11497 gives -6.
TEST(RippleProfile, TwistScaleAndAngleStep) {
    struct Case {
        int16_t amount;
        int32_t twist;
        int32_t step;
    };
    const Case cases[] = {
        {0, 0, 0},       {-1, 1149, 0},       {1, -1149, -1},     {10, int32_t(0xFFFFD317), -6},
        {-10, 11497, 5}, {100, -114975, -57}, {-100, 114975, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(engine::twistScale(c.amount), c.twist);
        EXPECT_EQ(engine::angleStep(engine::twistScale(c.amount)), c.step);
    }
}

TEST(RippleProfile, AmountZeroTurnsNothing) {
    const RippleProfile profile{0, 5, 1200, 1697};
    for (int16_t index : angleIndexTable(profile))
        ASSERT_EQ(index, 4096);
    std::vector<int32_t> sine(engine::ROTATION_ENTRIES), cosine(engine::ROTATION_ENTRIES);
    engine::fillRotationTables(engine::angleStep(engine::twistScale(0)), sine, cosine);
    for (int j = 0; j < engine::ROTATION_ENTRIES; ++j) {
        ASSERT_EQ(sine[j], 0) << j;
        ASSERT_EQ(cosine[j], 0x40000000) << j;
    }
}

// The step -6 is the one that amount 10 yields. An entry must equal the library's value at the
// product -6 * j, so at j = 4096 the argument is -24576 and no rounding may build up on the way.
TEST(RippleProfile, RotationTablesStepByAngleStep) {
    std::vector<int32_t> sine(engine::ROTATION_ENTRIES), cosine(engine::ROTATION_ENTRIES);
    engine::fillRotationTables(-6, sine, cosine);
    for (int j : {0, 1, 1000, 4096}) {
        EXPECT_EQ(sine[j], FRACSIN(-6 * j)) << j;
        EXPECT_EQ(cosine[j], FRACCOS(-6 * j)) << j;
    }
}

// From profileExtent on the profile is flat in every mode, whatever the amount and ridges.
TEST(RippleProfile, FlatFromTheExtentOn) {
    // Amount 0 is left out because its angle index stays at 4096 instead of 0.
    for (int16_t amount : {int16_t(-100), int16_t(-7), int16_t(1), int16_t(10), int16_t(100)}) {
        for (int16_t ridges : {int16_t(1), int16_t(5), int16_t(20)}) {
            const RippleProfile profile{amount, ridges, 1200, 1697};
            const auto angles = angleIndexTable(profile);
            const auto scales = scaleTable(profile);
            const auto shifts = displacementTable(profile);
            // The upper bound is inclusive: profileRadius is the table's last valid index.
            for (int32_t i = profile.profileExtent; i <= profile.profileRadius; ++i) {
                ASSERT_EQ(angles[i], 0) << amount << " " << ridges << " " << i;
                ASSERT_EQ(scales[i], 0x10000) << amount << " " << ridges << " " << i;
                ASSERT_EQ(shifts[i], 0) << amount << " " << ridges << " " << i;
            }
        }
    }
}

TEST(RippleProfile, NegativeRadiusFillsNothing) {
    const RippleProfile profile{10, 5, 0, -1};
    EXPECT_EQ(engine::profileEntries(profile), 0);
    EXPECT_TRUE(scaleTable(profile).empty());
}

// A side of 10000 pixels: E = 40000 and R = 56568 no longer fit 16 bits, and the mode-1
// quotient's operands (i << 16) no longer fit 32 bits from i = 32768 on.
TEST(RippleProfile, LargeProfileKeepsItsShape) {
    const RippleProfile profile{100, 20, 40000, 56568};
    const auto scales = scaleTable(profile);
    const auto shifts = displacementTable(profile);
    const auto angles = angleIndexTable(profile);
    const int32_t frequency = engine::ridgeFrequency(profile.ridges);
    // The loop starts at 1 because the expected scale below divides by i.
    for (int32_t i = 1; i <= profile.profileRadius; i += 97) {
        SCOPED_TRACE(i);
        // The shift g (in eighths of a pixel) that the scale and the displacement both follow.
        const int32_t edge = engine::edgeFraction(i, profile.profileExtent);
        // The height is read as unsigned 2.30, since 2.0 is 2^31 and would turn negative as a
        // signed value.
        const double wave = double(uint32_t(engine::waveHeight(edge, frequency))) / (1 << 30);
        const double g = wave * 2 * profile.amount * (double(edge) / (1 << 30));
        // The tolerance of four 16.16 units leaves room for the truncations of the fixed-point
        // steps, which the double formula does not make.
        EXPECT_NEAR(scales[i] / 65536.0, (i - g) / i, 4.0 / 65536);
        EXPECT_NEAR(shifts[i] / 65536.0, g / 2, 4.0 / 65536);
        // From the extent on g is 0, so (i - 0) / i is exactly 1 and no tolerance is needed.
        if (i >= profile.profileExtent) {
            ASSERT_EQ(scales[i], 0x10000);
            ASSERT_EQ(shifts[i], 0);
            ASSERT_EQ(angles[i], 0);
        }
    }
}

// Below the wrap-around the wide quotient of mode 1 is FIXDIV itself.
TEST(RippleProfile, ScalesBelowTheWrapAreTheLibraryQuotient) {
    const RippleProfile profile{-100, 7, 40000, 56568};
    const auto scales = scaleTable(profile);
    const int32_t frequency = engine::ridgeFrequency(profile.ridges);
    // Shifting as unsigned yields the bit pattern of -200.0 in 16.16, 0xFF380000.
    const int32_t twoAmount = int32_t(uint32_t(-200) << 16);
    // A negative amount makes g negative and the dividend larger than i, so the loop ends at 32000
    // to leave room below 32768, where 16.16 overflows.
    for (int32_t i = 0; i < 32000; i += 13) {
        const int32_t edge = engine::edgeFraction(i, profile.profileExtent);
        // The order of the two products matters for a bit-for-bit match, because each FRACMUL
        // drops its low bits.
        const int32_t g = FRACMUL(FRACMUL(engine::waveHeight(edge, frequency), twoAmount), edge);
        ASSERT_EQ(scales[i], FIXDIV(int32_t(uint32_t(i) << 16) - g, int32_t(uint32_t(i) << 16)))
            << i;
    }
}

} // namespace
