// Fills the ripple profile tables through the fixed-point library, operands in their given order.
#include "engine/ripple_profile.h"

#include "fixmath/fixmath.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace engine {

namespace {

constexpr int32_t PI_NEAR = 205884; // Fixed 3.14154052734375, a little below the nearest pi
constexpr int32_t FIXED_ONE = 0x10000;
constexpr int32_t ROTATION_LIMIT = ROTATION_ENTRIES - 1;

// The library's FIXDIV on operands that may exceed 32 bits: the quotient a x 2^16 / b truncated
// toward zero, saturated by its sign, and saturated by the dividend's sign for b = 0.
int32_t fixedQuotientWide(int64_t a, int64_t b) {
    if (b == 0)
        return a >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    const bool negative = (a < 0) != (b < 0);
    const uint64_t magnitude = (uint64_t(a < 0 ? -a : a) << 16) / uint64_t(b < 0 ? -b : b);
    if (magnitude >= uint64_t(1) << 31)
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return negative ? -int32_t(magnitude) : int32_t(magnitude);
}

bool fitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

} // namespace

int32_t ridgeFrequency(int16_t ridges) {
    // Only the low 16 bits of 2 x ridges survive the shift, as in a 16-bit doubling.
    return FIXMUL(PI_NEAR, int32_t(uint32_t(2 * int32_t(ridges)) << 16));
}

int32_t edgeFraction(int32_t index, int32_t extent) {
    const int32_t fraction = FRACDIV(extent - index, extent);
    return fraction < 0 ? 0 : fraction;
}

int32_t waveHeight(int32_t edge, int32_t frequency) {
    // cos 0 - cos x reaches 2.0, which wraps to 0x80000000: kept as the 32-bit difference.
    return int32_t(uint32_t(FRACCOS(0)) - uint32_t(FRACCOS(FRACMUL(edge, frequency))));
}

int32_t twistScale(int16_t amount) {
    return FIXDIV(amount, -DEGREES_PER_RADIAN);
}

int32_t angleStep(int32_t twist) {
    return twist >> 11;
} // arithmetic: floor, also below zero

void fillAngleIndexTable(const RippleProfile& profile, std::span<int16_t> table) {
    assert(table.size() == size_t(profileEntries(profile)) && "one entry per distance index");
    const int32_t frequency = ridgeFrequency(profile.ridges);
    const int32_t twist = twistScale(profile.amount);
    const int32_t step = angleStep(twist);
    for (int32_t i = 0; i < int32_t(table.size()); ++i) {
        const int32_t edge = edgeFraction(i, profile.profileExtent);
        const int32_t g = FRACMUL(edge, waveHeight(edge, frequency));
        const int32_t t = FRACMUL(g, twist);
        const int32_t u = FIXDIV(t, step);
        // |u| as unsigned, so 0x80000000 counts as 2^31; then the integer part, at most 4096.
        const uint32_t magnitude = u < 0 ? 0u - uint32_t(u) : uint32_t(u);
        table[i] = int16_t(std::min<uint32_t>(magnitude >> 16, ROTATION_LIMIT));
    }
}

void fillRotationTables(int32_t step, std::span<int32_t> sine, std::span<int32_t> cosine) {
    assert(sine.size() == ROTATION_ENTRIES && cosine.size() == ROTATION_ENTRIES);
    for (int32_t j = 0; j < ROTATION_ENTRIES; ++j) {
        const int32_t angle = FIXMUL(j << 16, step);
        sine[j] = FRACSIN(angle);
        cosine[j] = FRACCOS(angle);
    }
}

void fillScaleTable(const RippleProfile& profile, std::span<int32_t> table) {
    assert(table.size() == size_t(profileEntries(profile)) && "one entry per distance index");
    const int32_t frequency = ridgeFrequency(profile.ridges);
    // Only the low 16 bits of 2 x amount survive the shift, as in a 16-bit doubling.
    const int32_t twoAmount = int32_t(uint32_t(2 * int32_t(profile.amount)) << 16);
    for (int32_t i = 0; i < int32_t(table.size()); ++i) {
        const int32_t edge = edgeFraction(i, profile.profileExtent);
        const int32_t f = FRACMUL(waveHeight(edge, frequency), twoAmount);
        const int32_t g = FRACMUL(f, edge);
        // (i << 16 - g) / (i << 16); indices from 32768 on no longer fit a Fixed, so their
        // quotient is taken wide with the same truncation and saturation.
        const int64_t position = int64_t(i) * FIXED_ONE;
        const int64_t source = position - g;
        table[i] = fitsInt32(position) && fitsInt32(source)
                       ? FIXDIV(int32_t(source), int32_t(position))
                       : fixedQuotientWide(source, position);
    }
}

void fillDisplacementTable(const RippleProfile& profile, std::span<int32_t> table) {
    assert(table.size() == size_t(profileEntries(profile)) && "one entry per distance index");
    const int32_t frequency = ridgeFrequency(profile.ridges);
    const int32_t amount = int32_t(uint32_t(uint16_t(profile.amount)) << 16);
    for (int32_t i = 0; i < int32_t(table.size()); ++i) {
        const int32_t edge = edgeFraction(i, profile.profileExtent);
        const int32_t f = FRACMUL(waveHeight(edge, frequency), amount);
        table[i] = FRACMUL(f, edge);
    }
}

} // namespace engine
