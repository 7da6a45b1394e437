// The square roots LONGSQRT, FIXSQRT and FRACSQRT over squareRoot64, the exact integer square
// root under every root and hypotenuse: its wide path and path choice.
#include "fixmath/paths.h"

#include <bit>

namespace fixmath {

namespace wide {

// floor(sqrt(n)) for n below 2^62. W = A:B is the radicand moved up one bit per settled root
// bit; T holds twice the root so far plus the trial bit c.
uint32_t squareRoot64(uint64_t n) {
    uint64_t w = n;
    uint32_t c = 0x40000000;
    // Leading zero bytes settle four root bits each.
    int byte = 7;
    while (byte >= 0 && ((n >> (8 * byte)) & 0xFF) == 0) {
        w <<= 4;
        c >>= 4;
        --byte;
    }
    if (byte < 0)
        return 0;
    uint32_t t = 2 * c;
    while (true) {
        uint32_t a = uint32_t(w >> 32);
        t -= c;
        if (a >= t) {
            a -= t;
            t += 2 * c;
        }
        w = uint64_t(a) << 32 | uint32_t(w);
        w <<= 1; // the top bit of B enters A, the top bit of A is lost
        if (c == 1)
            break;
        c >>= 1;
    }
    t -= 1;
    uint32_t a = uint32_t(w >> 32);
    uint32_t s = uint32_t(w) >> 31;
    if (a >= t + 1 - s)
        t += 1;
    return t;
}

} // namespace wide

uint32_t squareRoot64(words::QuadWord n) {
    return wideArithmetic() ? wide::squareRoot64(std::bit_cast<uint64_t>(n))
                            : narrow::squareRoot64(n);
}

} // namespace fixmath

using namespace fixmath;
using words::QuadWord;
using words::WordPair;

// The arguments are read as unsigned; the radicands are built from word moves.
ZEDOVA_EXPORT int32_t LONGSQRT(int32_t x) {
    WordPair pair = words::splitLong(x);
    return int32_t(squareRoot64(QuadWord{pair.low, pair.high, 0, 0}));
}

ZEDOVA_EXPORT int32_t FIXSQRT(int32_t x) {
    WordPair pair = words::splitLong(x);
    return int32_t(squareRoot64(QuadWord{0, pair.low, pair.high, 0}));
}

// x x 2^30: x shifted right by 2 into three words above a zero word.
ZEDOVA_EXPORT int32_t FRACSQRT(int32_t x) {
    WordPair pair = words::splitLong(x);
    return int32_t(squareRoot64(QuadWord{0, uint16_t(pair.low << 14),
                                         uint16_t(pair.high << 14 | pair.low >> 2),
                                         uint16_t(pair.high >> 2)}));
}
