// FIXATAN2: the angle of a point from an arc-tangent polynomial on the first octant.
#include "fixmath/angles.h"
#include "fixmath/paths.h"
#include "fixmath/polynomial.h"

#include <array>

namespace fixmath {

namespace {

constexpr uint32_t TAN_EIGHTH_PI = 0x1A82799A; // [2.30]
constexpr int32_t ATAN_SCALE = 0x40000BE5;     // true radians to the library's measure [2.30]
constexpr int32_t FRACT_ONE = 0x40000000;

// +-1/n for t^n, highest power first [2.30].
constexpr std::array<int32_t, 5> arctangentCoefficients = {int32_t(0x071C71C7), int32_t(0xF6DB6DB7),
                                                           int32_t(0x0CCCCCCD), int32_t(0xEAAAAAAB),
                                                           int32_t(0x40000000)};

} // namespace

} // namespace fixmath

using namespace fixmath;

ZEDOVA_EXPORT int32_t FIXATAN2(int32_t x, int32_t y) {
    uint32_t magnitudeX = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    uint32_t magnitudeY = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
    bool exchanged = magnitudeY > magnitudeX;
    uint32_t smaller = exchanged ? magnitudeX : magnitudeY;
    uint32_t larger = exchanged ? magnitudeY : magnitudeX;
    // A magnitude of 2^31 would reach the quotient as a negative number; halving both is exact
    // there, since floor(smaller x 2^30 / 2^31) = floor(smaller / 2).
    if (larger == 0x80000000u) {
        smaller >>= 1;
        larger >>= 1;
    }
    int32_t t = fracDiv(int32_t(smaller), int32_t(larger)); // 0 to 1.0 (0x7FFFFFFF for 0 / 0)
    bool halved = uint32_t(t) > TAN_EIGHTH_PI;
    if (halved) {
        // tan(a / 2) = (sqrt(1 + t^2) - 1) / t; 1 + t^2 reaches 2.0, read unsigned.
        int32_t onePlusSquare = int32_t(uint32_t(fracMul(t, t)) + uint32_t(FRACT_ONE));
        int32_t root = FRACSQRT(onePlusSquare);
        t = fracDiv(int32_t(uint32_t(root) - uint32_t(FRACT_ONE)), t);
    }
    int32_t s = fracMul(t, t);
    int32_t a = fracMul(evaluatePolynomial(arctangentCoefficients, s), t);
    a = fracMul(a, ATAN_SCALE);
    if (halved)
        a = int32_t(uint32_t(a) * 2);
    int32_t r = int32_t((uint32_t(a) * 4) >> 16); // Fixed from 0 to 51472
    if (exchanged)
        r = ANGLE_HALF_PI - r;
    if (x < 0)
        r = ANGLE_PI - r;
    if (y < 0)
        r = -r;
    return r;
}
