// Narrow path of FIX2FRAC and FRAC2FIX: 16-bit halves shifted through the carry.
#include "fixmath/paths.h"

namespace fixmath::narrow {

using namespace words;

int32_t fix2Frac(int32_t x) {
    WordPair pair = splitLong(x);
    uint16_t sign = pair.high & 0x8000;
    // x << 14 is x >> 2 moved up a word: the pair shifted right twice gives the new high half,
    // the two bits falling out of the low half (rotated round) give the new low half.
    uint16_t high = pair.high;
    uint16_t low = pair.low;
    uint16_t rotated = pair.low;
    for (int i = 0; i < 2; ++i) {
        unsigned carry = 0;
        high = rotateRightThroughCarry(high, carry);
        low = rotateRightThroughCarry(low, carry);
        unsigned bottom = rotated & 1;
        rotated = rotateRightThroughCarry(rotated, bottom);
    }
    return joinLong({uint16_t((low & 0x7FFF) | sign), uint16_t(rotated & 0xC000)});
}

// Low half from bits 29..14, high half from bits 31..30 sign-extended.
int32_t frac2Fix(int32_t x) {
    WordPair pair = splitLong(x);
    uint16_t low = uint16_t(pair.low >> 14 | pair.high << 2);
    uint16_t high = uint16_t(int16_t(pair.high) >> 14);
    return joinLong({high, low});
}

} // namespace fixmath::narrow
