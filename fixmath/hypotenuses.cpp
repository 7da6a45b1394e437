// The hypotenuses SHORTHYPOT and LONGHYPOT: wide path, path choice and exports.
#include "fixmath/paths.h"

namespace fixmath::wide {

// a^2 + b^2 of 2^62 or more has a root that a long cannot hold: it saturates.
int32_t longHypot(int32_t a, int32_t b) {
    uint64_t magnitudeA = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    uint64_t magnitudeB = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
    uint64_t sum = magnitudeA * magnitudeA + magnitudeB * magnitudeB; // at most 2^63
    if ((sum >> 62) != 0)
        return INT32_MAX;
    return int32_t(squareRoot64(sum));
}

} // namespace fixmath::wide

using namespace fixmath;

ZEDOVA_EXPORT int32_t SHORTHYPOT(int16_t a, int16_t b) {
    return shortHypot(a, b);
}

ZEDOVA_EXPORT int32_t LONGHYPOT(int32_t a, int32_t b) {
    return wideArithmetic() ? wide::longHypot(a, b) : narrow::longHypot(a, b);
}
