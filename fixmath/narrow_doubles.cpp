// Narrow path of the double conversions: the double's four words shifted by words, bytes, bits.
#include "fixmath/doubles.h"
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

namespace {

int biasedExponent(const QuadWord& d) {
    return (d[3] & DOUBLE_WORD_EXPONENT_MASK) >> DOUBLE_WORD_EXPONENT_SHIFT;
}

bool signBit(const QuadWord& d) {
    return (d[3] & DOUBLE_WORD_SIGN_MASK) != 0;
}

} // namespace

double toDouble(int32_t value, int scale) {
    WordPair pair = splitLong(value);
    if (pairIsZero(pair))
        return wordsDouble({0, 0, 0, 0});
    bool negative = (pair.high & 0x8000) != 0;
    WordPair magnitude = magnitudePair(pair);
    int count = -scale;
    if (magnitude.high == 0) {
        magnitude = {magnitude.low, 0};
        count -= 16;
    }
    if ((magnitude.high & 0xFF00) == 0) {
        magnitude = {uint16_t(magnitude.high << 8 | magnitude.low >> 8),
                     uint16_t(magnitude.low << 8)};
        count -= 8;
    }
    // Single shifts until the leading 1 falls out into the carry.
    unsigned carry = 0;
    while (carry == 0) {
        magnitude.low = rotateLeftThroughCarry(magnitude.low, carry);
        magnitude.high = rotateLeftThroughCarry(magnitude.high, carry);
        --count;
    }
    uint16_t exponent = uint16_t(DOUBLE_EXPONENT_OF_LONG + count);
    // The 32 bits below the leading 1 fill fraction bits 51..20: word 3 takes the top nibble.
    QuadWord d;
    d[3] = uint16_t((negative ? DOUBLE_WORD_SIGN_MASK : 0) |
                    exponent << DOUBLE_WORD_EXPONENT_SHIFT | magnitude.high >> 12);
    d[2] = uint16_t(magnitude.high << 4 | magnitude.low >> 12);
    d[1] = uint16_t(magnitude.low << 4);
    d[0] = 0;
    return wordsDouble(d);
}

int32_t fromDouble(double value, int scale) {
    QuadWord d = doubleWords(value);
    int e = biasedExponent(d) - DOUBLE_EXPONENT_BIAS + scale;
    if (e < 0)
        return 0;
    if (e >= 31)
        return joinLong(signBit(d) ? WordPair{0x8000, 0} : WordPair{0x7FFF, 0xFFFF});
    // The top 48 bits shifted right by 4: fraction bits 51..20 in a pair, the leading 1 above
    // them, then the whole shifted left by e; the integer part lands in the upper pair.
    QuadWord number = {uint16_t(d[2] << 12 | d[1] >> 4),
                       uint16_t((d[3] & DOUBLE_WORD_FRACTION_MASK) << 12 | d[2] >> 4), 1, 0};
    number = shiftQuadLeft(number, e);
    WordPair magnitude = {number[3], number[2]};
    return joinLong(signBit(d) ? negatePair(magnitude) : magnitude);
}

Long64 toLong64(double value) {
    QuadWord d = doubleWords(value);
    int e = biasedExponent(d) - DOUBLE_EXPONENT_BIAS;
    QuadWord result = {0, 0, 0, 0};
    if (e >= 63) {
        result = signBit(d) ? QuadWord{0, 0, 0, 0x8000} : QuadWord{0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF};
    } else if (e >= 0) {
        QuadWord significand = {d[0], d[1], d[2],
                                uint16_t((d[3] & DOUBLE_WORD_FRACTION_MASK) | 0x0010)};
        result = e >= DOUBLE_FRACTION_BITS ? shiftQuadLeft(significand, e - DOUBLE_FRACTION_BITS)
                                           : shiftQuadRight(significand, DOUBLE_FRACTION_BITS - e);
        if (signBit(d))
            result = negateQuad(result);
    }
    return {joinLong({result[3], result[2]}), uint32_t(joinLong({result[1], result[0]}))};
}

} // namespace fixmath::narrow
