// squareRoot64 on both paths: its stated values and seeded radicands up to 2^62, against the
// exact root.
#include "fixmath_test_support.h"

#include <bit>

namespace fixmath::testing {
namespace {

using words::QuadWord;

bool isRoot(uint64_t root, uint64_t n) {
    using Int128 = unsigned __int128;
    return Int128(root) * root <= n && Int128(root + 1) * (root + 1) > n;
}

uint32_t rootOnPath(bool wide, uint64_t n) {
    return wide ? wide::squareRoot64(n) : narrow::squareRoot64(std::bit_cast<QuadWord>(n));
}

TEST(SquareRoot64, StatedValues) {
    const uint64_t largestOfRoot = 0x7FFFFFFFull * 0x7FFFFFFFull + 2 * 0x7FFFFFFFull;
    for (bool wide : {true, false}) {
        EXPECT_EQ(hex(rootOnPath(wide, largestOfRoot)), hex(0x7FFFFFFFu)) << pathName(wide);
        EXPECT_EQ(hex(rootOnPath(wide, largestOfRoot + 1)), hex(0x80000000u)) << pathName(wide);
        EXPECT_EQ(hex(rootOnPath(wide, 0)), hex(0u)) << pathName(wide);
    }
}

TEST(SquareRoot64, ExactOnSeededRadicands) {
    FailureBudget budget;
    Operands operands(41);
    auto check = [&](uint64_t n) {
        uint32_t wide = rootOnPath(true, n);
        uint32_t narrow = rootOnPath(false, n);
        if ((!isRoot(wide, n) || narrow != wide) && budget.spend())
            ADD_FAILURE() << "squareRoot64(" << hex(n) << "): wide " << hex(wide) << ", narrow "
                          << hex(narrow);
    };
    // Squares and their neighbours of every size, then radicands of every length below 2^62.
    for (int bit = 0; bit < 31; ++bit)
        for (uint64_t root :
             {(uint64_t(1) << bit) - 1, uint64_t(1) << bit, (uint64_t(1) << bit) + 1})
            for (uint64_t n :
                 {root * root - 1, root * root, root * root + 1, root * root + 2 * root})
                if (n < (uint64_t(1) << 62))
                    check(n);
    for (int i = 0; i < RANDOM_CASES / 8; ++i) {
        uint64_t bits = operands.nextBits();
        check(bits >> (2 + (bits & 63) % 62));
    }
}

// The double-based root of SHORTHYPOT's wide path against the bit loop (the exhaustive check
// over all radicands below 2^32 is the separate fixmath_exhaustive program).
TEST(SquareRoot64, DoubleRootMatchesBitLoop) {
    FailureBudget budget;
    Operands operands(42);
    for (int i = 0; i < RANDOM_CASES / 8; ++i) {
        uint32_t n = uint32_t(operands.next());
        for (uint32_t m : {n, uint32_t(n & 0xFFFF) * (n & 0xFFFF) - 1})
            if (wide::squareRoot32(m) != wide::squareRoot64(m) && budget.spend())
                ADD_FAILURE() << hex(m) << ": double root " << hex(wide::squareRoot32(m))
                              << ", bit loop " << hex(wide::squareRoot64(m));
    }
}

} // namespace
} // namespace fixmath::testing
