// Narrow path of squareRoot64: the same bit loop on word pairs, zero words skipped first.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

uint32_t squareRoot64(QuadWord n) {
    QuadWord w = n;
    WordPair c = {0x4000, 0};
    // A zero word of the radicand (two bytes) settles eight root bits.
    int word = 3;
    while (word >= 0 && n[word] == 0) {
        w = shiftQuadLeftByte(w);
        c = {uint16_t(c.high >> 8), uint16_t(c.low >> 8 | c.high << 8)};
        --word;
    }
    if (word < 0)
        return 0;
    // The working value in registers: A = a1:a0 (upper pair), B = b1:b0.
    uint16_t a1 = w[3], a0 = w[2], b1 = w[1], b0 = w[0];
    unsigned carry = 0;
    WordPair twiceC = addPairs(c, c, carry);
    WordPair t = twiceC;
    while (true) {
        unsigned borrow = 0;
        t = subtractPairs(t, c, borrow);
        if (!pairBelow({a1, a0}, t)) {
            WordPair a = subtractPairs({a1, a0}, t, borrow);
            a1 = a.high;
            a0 = a.low;
            t = addPairs(t, twiceC, carry);
        }
        carry = 0; // W shifted left one bit: the top bit of B enters A, the top bit of A is lost
        b0 = rotateLeftThroughCarry(b0, carry);
        b1 = rotateLeftThroughCarry(b1, carry);
        a0 = rotateLeftThroughCarry(a0, carry);
        a1 = rotateLeftThroughCarry(a1, carry);
        if (c.high == 0 && c.low == 1)
            break;
        twiceC = c;
        carry = 0;
        c.high = rotateRightThroughCarry(c.high, carry);
        c.low = rotateRightThroughCarry(c.low, carry);
    }
    unsigned borrow = 0;
    t = subtractPairs(t, {0, 1}, borrow);
    // A >= T + 1 - s, s the top bit of B: with s set the test is A >= T.
    WordPair bound = t;
    if ((b1 & 0x8000) == 0)
        bound = addPairs(t, {0, 1}, carry);
    if (!pairBelow({a1, a0}, bound))
        t = addPairs(t, {0, 1}, carry);
    return joinWords(t.high, t.low);
}

} // namespace fixmath::narrow
