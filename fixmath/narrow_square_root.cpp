// Narrow path of squareRoot64: the same bit loop on word pairs, zero words skipped first.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

uint32_t squareRoot64(QuadWord n) {
    QuadWord w = n; // A = w[3]:w[2], B = w[1]:w[0]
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
    unsigned carry = 0;
    WordPair twiceC = addPairs(c, c, carry);
    WordPair t = twiceC;
    while (true) {
        unsigned borrow = 0;
        t = subtractPairs(t, c, borrow);
        WordPair a = {w[3], w[2]};
        if (!pairBelow(a, t)) {
            a = subtractPairs(a, t, borrow);
            t = addPairs(t, twiceC, carry);
            w[3] = a.high;
            w[2] = a.low;
        }
        w = shiftQuadLeftOne(w);
        if (c.high == 0 && c.low == 1)
            break;
        carry = 0;
        c.high = rotateRightThroughCarry(c.high, carry);
        c.low = rotateRightThroughCarry(c.low, carry);
        twiceC = addPairs(c, c, carry);
    }
    unsigned borrow = 0;
    t = subtractPairs(t, {0, 1}, borrow);
    // A >= T + 1 - s, s the top bit of B: with s set the test is A >= T.
    WordPair bound = t;
    if ((w[1] & 0x8000) == 0)
        bound = addPairs(t, {0, 1}, carry);
    if (!pairBelow({w[3], w[2]}, bound))
        t = addPairs(t, {0, 1}, carry);
    return joinWords(t.high, t.low);
}

} // namespace fixmath::narrow
