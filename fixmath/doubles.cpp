// Conversions between long, Fixed, Fract and doubles, and from doubles to a 64-bit integer.
#include "fixmath/doubles.h"
#include "fixmath/paths.h"

#include <bit>
#include <optional>

namespace fixmath {

namespace {

int biasedExponent(double d) {
    return int((std::bit_cast<uint64_t>(d) & DOUBLE_EXPONENT_MASK) >> DOUBLE_FRACTION_BITS);
}

bool signBit(double d) {
    return (std::bit_cast<uint64_t>(d) & DOUBLE_SIGN_MASK) != 0;
}

// The results that the range tests of X2LONG, X2FIX and X2FRAC settle alone: 0 below the least
// unit, saturation by the sign at 2^(31 - scale) and above (infinities and NaNs included).
std::optional<int32_t> settledByRange(double d, int scale) {
    int e = biasedExponent(d) - DOUBLE_EXPONENT_BIAS + scale;
    if (e < 0)
        return 0;
    if (e >= 31)
        return signBit(d) ? INT32_MIN : INT32_MAX;
    return std::nullopt;
}

} // namespace

namespace wide {

double toDouble(int32_t value, int scale) {
    if (value == 0)
        return 0.0;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // Shifting the leading 1 out leaves the bits below it at the top of the long.
    int shifts = std::countl_zero(magnitude) + 1;
    uint32_t fraction = shifts == 32 ? 0 : magnitude << shifts;
    int exponent = DOUBLE_EXPONENT_OF_LONG - scale - shifts;
    uint64_t bits = uint64_t(exponent) << DOUBLE_FRACTION_BITS | uint64_t(fraction) << 20;
    if (value < 0)
        bits |= DOUBLE_SIGN_MASK;
    return std::bit_cast<double>(bits);
}

int32_t fromDouble(double d, int scale) {
    if (std::optional<int32_t> settled = settledByRange(d, scale))
        return *settled;
    int e = biasedExponent(d) - DOUBLE_EXPONENT_BIAS + scale; // 0..30
    uint64_t bits = std::bit_cast<uint64_t>(d);
    // The leading 1 and the top 32 fraction bits; e of those bits join the 1.
    uint64_t significand = uint64_t(1) << 32 | ((bits & DOUBLE_FRACTION_MASK) >> 20);
    uint32_t magnitude = uint32_t(significand >> (32 - e));
    return int32_t(signBit(d) ? 0u - magnitude : magnitude);
}

Long64 toLong64(double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    int e = biasedExponent(d) - DOUBLE_EXPONENT_BIAS;
    uint64_t value = 0;
    if (e >= 63) {
        value = signBit(d) ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
    } else if (e >= 0) {
        uint64_t significand = uint64_t(1) << DOUBLE_FRACTION_BITS | (bits & DOUBLE_FRACTION_MASK);
        value = e >= DOUBLE_FRACTION_BITS ? significand << (e - DOUBLE_FRACTION_BITS)
                                          : significand >> (DOUBLE_FRACTION_BITS - e);
        if (signBit(d))
            value = 0 - value; // 64-bit two's complement
    }
    return {int32_t(uint32_t(value >> 32)), uint32_t(value)};
}

} // namespace wide

namespace {

double toDouble(int32_t value, int scale) {
    return wideArithmetic() ? wide::toDouble(value, scale) : narrow::toDouble(value, scale);
}

// A zero or saturated result is settled by the range tests alone, on either path.
int32_t fromDouble(double d, int scale) {
    if (std::optional<int32_t> settled = settledByRange(d, scale))
        return *settled;
    return wideArithmetic() ? wide::fromDouble(d, scale) : narrow::fromDouble(d, scale);
}

} // namespace

} // namespace fixmath

using namespace fixmath;

ZEDOVA_EXPORT double LONG2X(int32_t n) {
    return toDouble(n, SCALE_LONG);
}
ZEDOVA_EXPORT double FIX2X(int32_t x) {
    return toDouble(x, SCALE_FIXED);
}
ZEDOVA_EXPORT double FRAC2X(int32_t x) {
    return toDouble(x, SCALE_FRACT);
}
ZEDOVA_EXPORT int32_t X2LONG(double d) {
    return fromDouble(d, SCALE_LONG);
}
ZEDOVA_EXPORT int32_t X2FIX(double d) {
    return fromDouble(d, SCALE_FIXED);
}
ZEDOVA_EXPORT int32_t X2FRAC(double d) {
    return fromDouble(d, SCALE_FRACT);
}

ZEDOVA_EXPORT Long64* NUM2COMP(double d, Long64* out) {
    *out = wideArithmetic() ? wide::toLong64(d) : narrow::toLong64(d);
    return out;
}
