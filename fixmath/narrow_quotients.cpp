// Narrow path of the quotients: 32 / 16-bit divides of a four-word dividend, one quotient word
// at a time.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

namespace {

// One quotient word of the three-word partial remainder (high, middle, low) by a two-word
// divisor whose top bit is set; high:middle is below the divisor. The estimate from the high
// words (0xFFFF where the divide would overflow) is at most 2 too large and is corrected by
// adding the divisor back while the partial remainder is negative.
uint16_t quotientWord(uint16_t& high, uint16_t& middle, uint16_t& low, WordPair divisor) {
    uint16_t estimate =
        high < divisor.high ? divideWords(high, middle, divisor.high).quotient : uint16_t(0xFFFF);
    WordPair byLow = multiplyWords(estimate, divisor.low);
    WordPair byHigh = multiplyWords(estimate, divisor.high);
    unsigned carry = 0;
    uint16_t product1 = addWithCarry(byLow.high, byHigh.low, carry);
    uint16_t product2 = uint16_t(byHigh.high + carry); // estimate x divisor < 2^48
    unsigned borrow = 0;
    low = subtractWithBorrow(low, byLow.low, borrow);
    middle = subtractWithBorrow(middle, product1, borrow);
    high = subtractWithBorrow(high, product2, borrow);
    bool negative = borrow != 0;
    while (negative) {
        carry = 0;
        low = addWithCarry(low, divisor.low, carry);
        middle = addWithCarry(middle, divisor.high, carry);
        high = addWithCarry(high, 0, carry);
        --estimate;
        negative = carry == 0;
    }
    return estimate;
}

int32_t saturated(bool negative) {
    return joinLong(negative ? WordPair{0x8000, 0} : WordPair{0x7FFF, 0xFFFF});
}

} // namespace

int32_t scaledQuotient(int32_t a, int32_t b, int scale) {
    WordPair pairA = splitLong(a);
    WordPair pairB = splitLong(b);
    bool negativeA = (pairA.high & 0x8000) != 0;
    bool negative = negativeA != ((pairB.high & 0x8000) != 0);
    if (pairIsZero(pairB))
        return saturated(negativeA);
    WordPair magnitudeA = magnitudePair(pairA);
    WordPair divisor = magnitudePair(pairB);
    // N = A x 2^scale in four words, lowest first (its lowest word is 0 for both scales).
    QuadWord n = shiftQuadRight({0, 0, magnitudeA.low, magnitudeA.high}, 32 - scale);
    if (!pairBelow({n[3], n[2]}, divisor))
        return saturated(negative);
    WordPair quotient;
    if (divisor.high == 0) {
        // n[3] is 0 and n[2] below the divisor here, so neither divide overflows.
        WordQuotient high = divideWords(n[2], n[1], divisor.low);
        WordQuotient low = divideWords(high.remainder, n[0], divisor.low);
        quotient = {high.quotient, low.quotient};
    } else {
        // Normalise: the divisor's top bit set, the dividend moved alike (it still fits four
        // words because its top pair was below the divisor).
        if ((divisor.high & 0xFF00) == 0) {
            divisor = {uint16_t(divisor.high << 8 | divisor.low >> 8), uint16_t(divisor.low << 8)};
            n = shiftQuadLeftByte(n);
        }
        while ((divisor.high & 0x8000) == 0) {
            unsigned carry = 0;
            divisor.low = rotateLeftThroughCarry(divisor.low, carry);
            divisor.high = rotateLeftThroughCarry(divisor.high, carry);
            n = shiftQuadLeftOne(n);
        }
        uint16_t high = quotientWord(n[3], n[2], n[1], divisor);
        uint16_t low = quotientWord(n[2], n[1], n[0], divisor);
        quotient = {high, low};
    }
    if ((quotient.high & 0x8000) != 0)
        return saturated(negative);
    return joinLong(negative ? negatePair(quotient) : quotient);
}

int32_t fixRatio(int16_t numerator, int16_t denominator) {
    bool negativeNumerator = numerator < 0;
    if (denominator == 0)
        return saturated(negativeNumerator);
    bool negative = negativeNumerator != (denominator < 0);
    uint16_t magnitudeN = negativeNumerator ? uint16_t(-uint16_t(numerator)) : uint16_t(numerator);
    uint16_t magnitudeD =
        denominator < 0 ? uint16_t(-uint16_t(denominator)) : uint16_t(denominator);
    WordQuotient integer = divideWords(0, magnitudeN, magnitudeD);
    WordQuotient fraction = divideWords(integer.remainder, 0, magnitudeD);
    WordPair quotient = {integer.quotient, fraction.quotient};
    if (negative)
        return joinLong(negatePair(quotient));
    if ((quotient.high & 0x8000) != 0) // 32768.0, from -32768 / -1
        return saturated(false);
    return joinLong(quotient);
}

} // namespace fixmath::narrow
