// Inline forms of the per-pixel routines (FIXMUL, FRACMUL, SHORTHYPOT) for the module's own
// code: the wide path runs in place, the narrow path is one call away. Same results as the exports.
#pragma once

#include "fixmath/arithmetic_path.h"

#include <cmath>
#include <cstdint>

namespace fixmath {

namespace wide {

// a x b / 2^scale truncated toward zero: bits 30..0 from the (rounded-up when negative) 64-bit
// product, bit 31 from its sign. Overflow wraps and is not detected. The two parts are combined
// while still 64 bits wide, so that vector code (the mapping's chunked loops) narrows its lanes
// once.
inline int32_t scaledProduct(int32_t a, int32_t b, int scale) {
    int64_t product = int64_t(a) * b;
    if (product < 0)
        product += (int64_t(1) << scale) - 1;
    const uint64_t bits = uint64_t(product);
    return int32_t(uint32_t(((bits >> scale) & 0x7FFFFFFFu) | ((bits >> 32) & 0x80000000u)));
}

inline int32_t fixMul(int32_t a, int32_t b) {
    return scaledProduct(a, b, 16);
}
inline int32_t fracMul(int32_t a, int32_t b) {
    return scaledProduct(a, b, 30);
}

// floor(sqrt(n)) for n below 2^32 from the correctly rounded double root; the exhaustive check
// (tests/fixmath/exhaustive) proves it equal to squareRoot64 over that whole range.
inline uint32_t squareRoot32(uint32_t n) {
    return uint32_t(std::sqrt(double(n)));
}

inline int32_t shortHypot(int16_t a, int16_t b) {
    uint32_t magnitudeA = uint16_t(a < 0 ? -a : a); // 32768 for -32768
    uint32_t magnitudeB = uint16_t(b < 0 ? -b : b);
    return int32_t(squareRoot32(magnitudeA * magnitudeA + magnitudeB * magnitudeB));
}

} // namespace wide

namespace narrow {
int32_t fixMul(int32_t a, int32_t b);
int32_t fracMul(int32_t a, int32_t b);
int32_t shortHypot(int16_t a, int16_t b);
} // namespace narrow

inline int32_t fixMul(int32_t a, int32_t b) {
    return wideArithmetic() ? wide::fixMul(a, b) : narrow::fixMul(a, b);
}

inline int32_t fracMul(int32_t a, int32_t b) {
    return wideArithmetic() ? wide::fracMul(a, b) : narrow::fracMul(a, b);
}

inline int32_t shortHypot(int16_t a, int16_t b) {
    return wideArithmetic() ? wide::shortHypot(a, b) : narrow::shortHypot(a, b);
}

} // namespace fixmath
