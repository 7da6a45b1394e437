// Narrow path of the products: four 16 x 16-bit partial products added with carries.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

namespace {

// The unsigned product of two magnitudes, lowest word first.
QuadWord productOfMagnitudes(WordPair a, WordPair b) {
    WordPair lowLow = multiplyWords(a.low, b.low);
    WordPair lowHigh = multiplyWords(a.low, b.high);
    WordPair highLow = multiplyWords(a.high, b.low);
    WordPair highHigh = multiplyWords(a.high, b.high);
    QuadWord sum = {lowLow.low, lowLow.high, highHigh.low, highHigh.high};
    for (WordPair middle : {lowHigh, highLow}) {
        unsigned carry = 0;
        sum[1] = addWithCarry(sum[1], middle.low, carry);
        sum[2] = addWithCarry(sum[2], middle.high, carry);
        sum[3] = addWithCarry(sum[3], 0, carry);
    }
    return sum;
}

// The signed result from the 32 bits m of the scaled magnitude: bit 31 is the sign of the
// product, bits 30..0 those of m (negated for a negative product).
int32_t signedFromScaled(WordPair m, bool negative) {
    if (pairIsZero(m))
        return 0;
    m.high &= 0x7FFF;
    if (negative) {
        m = negatePair(m);
        m.high |= 0x8000;
    }
    return joinLong(m);
}

} // namespace

int32_t fixMul(int32_t a, int32_t b) {
    WordPair pairA = splitLong(a);
    WordPair pairB = splitLong(b);
    bool negative = ((pairA.high ^ pairB.high) & 0x8000) != 0;
    WordPair magnitudeA = magnitudePair(pairA);
    WordPair magnitudeB = magnitudePair(pairB);
    // Bits 16..47 of the product: the high word of low x low, both middle products, and the low
    // word of high x high; the rest of high x high is dropped (mod 2^32).
    WordPair lowLow = multiplyWords(magnitudeA.low, magnitudeB.low);
    WordPair lowHigh = multiplyWords(magnitudeA.low, magnitudeB.high);
    WordPair highLow = multiplyWords(magnitudeA.high, magnitudeB.low);
    uint16_t highHighLow = multiplyWords(magnitudeA.high, magnitudeB.high).low;
    WordPair m = {highHighLow, lowLow.high};
    unsigned carry = 0;
    m = addPairs(m, lowHigh, carry);
    m = addPairs(m, highLow, carry);
    return signedFromScaled(m, negative);
}

int32_t fracMul(int32_t a, int32_t b) {
    WordPair pairA = splitLong(a);
    WordPair pairB = splitLong(b);
    bool negative = ((pairA.high ^ pairB.high) & 0x8000) != 0;
    QuadWord product = productOfMagnitudes(magnitudePair(pairA), magnitudePair(pairB));
    // Bits 16..63 moved left by 2: the top two words are bits 30..61.
    QuadWord shifted = shiftQuadLeftOne(shiftQuadLeftOne({0, product[1], product[2], product[3]}));
    return signedFromScaled({shifted[3], shifted[2]}, negative);
}

void longMul(int32_t a, int32_t b, Long64* out) {
    WordPair pairA = splitLong(a);
    WordPair pairB = splitLong(b);
    bool negative = ((pairA.high ^ pairB.high) & 0x8000) != 0;
    QuadWord product = productOfMagnitudes(magnitudePair(pairA), magnitudePair(pairB));
    if (negative)
        product = negateQuad(product);
    *out = {joinLong({product[3], product[2]}), uint32_t(joinLong({product[1], product[0]}))};
}

} // namespace fixmath::narrow
