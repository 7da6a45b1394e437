// Conversions between long, Fixed and Fract, and rounding of Fixed to a short.
#include "fixmath/paths.h"

namespace fixmath::wide {

// x << 14 with bit 31 taken from the sign of x: bits shifted past bit 30 are dropped.
int32_t fix2Frac(int32_t x) {
    uint32_t bits = uint32_t(x);
    return int32_t((bits << 14 & 0x7FFFFFFFu) | (bits & 0x80000000u));
}

int32_t frac2Fix(int32_t x) {
    return x >> 14;
}

} // namespace fixmath::wide

using namespace fixmath;

// The high half, sign-extended: floor.
ZEDOVA_EXPORT int32_t FIX2LONG(int32_t x) {
    return int16_t(words::highWord(uint32_t(x)));
}

// The low half becomes the integer part; the high half is dropped.
ZEDOVA_EXPORT int32_t LONG2FIX(int32_t n) {
    return int32_t(words::joinWords(words::lowWord(uint32_t(n)), 0));
}

ZEDOVA_EXPORT int32_t FIX2FRAC(int32_t x) {
    return wideArithmetic() ? wide::fix2Frac(x) : narrow::fix2Frac(x);
}

ZEDOVA_EXPORT int32_t FRAC2FIX(int32_t x) {
    return wideArithmetic() ? wide::frac2Fix(x) : narrow::frac2Fix(x);
}

// Nearest integer, halves away from zero: add 0x8000 (0x7FFF below zero) and keep the high half;
// 32767.5 and above saturate to 32767.
ZEDOVA_EXPORT int16_t FIXROUND(int32_t x) {
    words::WordPair pair = words::splitLong(x);
    bool negative = (pair.high & 0x8000) != 0;
    unsigned carry = 0;
    words::addWithCarry(pair.low, negative ? 0x7FFF : 0x8000, carry);
    uint16_t high = uint16_t(pair.high + carry);
    if (!negative && (high & 0x8000) != 0)
        return 32767;
    return int16_t(high);
}
