// Sine and cosine: octant reduction by one 32 / 16-bit divide, then a Taylor polynomial.
#include "fixmath/angles.h"
#include "fixmath/paths.h"
#include "fixmath/polynomial.h"

#include <array>

namespace fixmath {

namespace {

// +-K^n / n! for z^n, K = 32768 pi / 51472, highest power first [2.30].
constexpr std::array<int32_t, 5> sineCoefficients = {int32_t(0x00171DBD), int32_t(0xFE5FE81C),
                                                     int32_t(0x11110135), int32_t(0xAAAADA3E),
                                                     int32_t(0x7FFFE836)};
constexpr std::array<int32_t, 6> cosineCoefficients = {int32_t(0xFFFB6075), int32_t(0x006805E6),
                                                       int32_t(0xFA4FAB52), int32_t(0x2AAA8AF3),
                                                       int32_t(0x80002F94), int32_t(0x40000000)};

// sin of octant offset + |angle|: octants 0, 3, 4, 7 take the sine polynomial, the others the
// cosine one, the odd ones count back from the octant's end, 4 to 7 negate.
int32_t sineFromOctant(int32_t angle, unsigned octantOffset) {
    words::WordPair magnitude = words::magnitudePair(words::splitLong(angle)); // 2^31 at most
    words::WordQuotient division =
        words::divideWords(magnitude.high, magnitude.low, ANGLE_QUARTER_PI);
    unsigned octant = (division.quotient + octantOffset) & 7;
    uint32_t r = division.remainder;
    if ((octant & 1) != 0)
        r = ANGLE_QUARTER_PI - r;
    int32_t z = int32_t(r << 13); // half the reduced angle [2.30]
    int32_t s = fracMul(z, z);
    int32_t v;
    if (octant == 0 || octant == 3 || octant == 4 || octant == 7)
        v = fracMul(evaluatePolynomial(sineCoefficients, s), z);
    else
        v = evaluatePolynomial(cosineCoefficients, s);
    if (octant >= 4)
        v = int32_t(0u - uint32_t(v));
    return v;
}

} // namespace

} // namespace fixmath

using namespace fixmath;

// sin(-x) = sin(|x| + pi); cos x = sin(|x| + pi/2).
ZEDOVA_EXPORT int32_t FRACSIN(int32_t angle) {
    return sineFromOctant(angle, angle < 0 ? 4 : 0);
}
ZEDOVA_EXPORT int32_t FRACCOS(int32_t angle) {
    return sineFromOctant(angle, 2);
}
