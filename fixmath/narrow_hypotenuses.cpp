// Narrow path of the hypotenuses: squares from 16 x 16-bit multiplies summed with carries.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

namespace {

// The square of a magnitude: low x low, twice low x high, high x high, lowest word first.
QuadWord square(WordPair m) {
    WordPair lowLow = multiplyWords(m.low, m.low);
    WordPair lowHigh = multiplyWords(m.low, m.high);
    WordPair highHigh = multiplyWords(m.high, m.high);
    QuadWord sum = {lowLow.low, lowLow.high, highHigh.low, highHigh.high};
    for (int twice = 0; twice < 2; ++twice) {
        unsigned carry = 0;
        sum[1] = addWithCarry(sum[1], lowHigh.low, carry);
        sum[2] = addWithCarry(sum[2], lowHigh.high, carry);
        sum[3] = addWithCarry(sum[3], 0, carry);
    }
    return sum;
}

} // namespace

int32_t shortHypot(int16_t a, int16_t b) {
    uint16_t magnitudeA = a < 0 ? uint16_t(-uint16_t(a)) : uint16_t(a);
    uint16_t magnitudeB = b < 0 ? uint16_t(-uint16_t(b)) : uint16_t(b);
    unsigned carry = 0;
    WordPair sum = addPairs(multiplyWords(magnitudeA, magnitudeA),
                            multiplyWords(magnitudeB, magnitudeB), carry);
    return int32_t(squareRoot64(QuadWord{sum.low, sum.high, 0, 0}));
}

int32_t longHypot(int32_t a, int32_t b) {
    QuadWord squareA = square(magnitudePair(splitLong(a)));
    QuadWord squareB = square(magnitudePair(splitLong(b)));
    unsigned carry = 0;
    QuadWord sum;
    for (int i = 0; i < 4; ++i)
        sum[i] = addWithCarry(squareA[i], squareB[i], carry);
    if (sum[3] >= 0x4000) // 2^62 or more: saturated
        return joinLong({0x7FFF, 0xFFFF});
    return int32_t(squareRoot64(sum));
}

} // namespace fixmath::narrow
