// The wide and the narrow path against each other, bit for bit, on boundary and seeded
// pseudo-random operands.
#include "fixmath_test_support.h"

#include <bit>

namespace fixmath::testing {
namespace {

// Every pair of boundary values, then seeded pairs (fewer for the slow bit-by-bit roots).
template <class Check>
void forOperandPairs(uint64_t seed, Check check, int randomCases = RANDOM_CASES) {
    // The 192 boundary values make 36864 pairs, run in full whatever randomCases is. They put 0,
    // -1 and both extremes on either side of an operation, combinations that random operands would
    // rarely meet.
    std::vector<int32_t> boundary = boundaryValues();
    for (int32_t a : boundary)
        for (int32_t b : boundary)
            check(a, b);
    Operands operands(seed);
    for (int i = 0; i < randomCases; ++i)
        check(operands.nextSigned(), operands.nextSigned());
}

// The single-operand counterpart of forOperandPairs: the boundary values first, then the seeded
// ones. A fixed seed makes a failure repeatable.
template <class Check>
void forOperands(uint64_t seed, Check check) {
    for (int32_t a : boundaryValues())
        check(a);
    Operands operands(seed);
    for (int i = 0; i < RANDOM_CASES; ++i)
        check(operands.nextSigned());
}

// Compares two results and reports the call (named only then) on a mismatch.
#define EXPECT_SAME(budget, call, wide, narrow)                                                    \
    do {                                                                                           \
        auto wideResult = (wide);                                                                  \
        auto narrowResult = (narrow);                                                              \
        if (wideResult != narrowResult && (budget).spend())                                        \
            ADD_FAILURE() << (call) << ": wide " << hex(wideResult) << ", narrow "                 \
                          << hex(narrowResult);                                                    \
    } while (false)

// Short arguments are widened to 32 bits before printing, so a short -1 shows as 0xFFFFFFFF.
std::string call2(const char* name, int32_t a, int32_t b) {
    return std::string(name) + "(" + hex(a) + ", " + hex(b) + ")";
}

// The single overflowed FIXMUL on which the paths part: a negative product whose truncated
// magnitude is a nonzero multiple of 2^32.
bool productsPartAt(int32_t a, int32_t b) {
    // Negating as unsigned gives 2^31 for INT32_MIN, where a signed negation would overflow.
    uint64_t magnitudeA = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    uint64_t magnitudeB = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
    uint64_t truncated = (magnitudeA * magnitudeB) >> 16;
    // For 0x01000000 x 0xFF000000 the magnitudes are 2^24 each, their product 2^48 shifts down to
    // 2^32, and its low 32 bits are 0. A positive product of that size is no exception, since both
    // paths give 0 for it.
    return (a < 0) != (b < 0) && truncated != 0 && uint32_t(truncated) == 0;
}

// The routines are called through their namespaces, so the result does not depend on the path set
// in the library. The pairs on which FIXMUL legitimately differs are held to their two known
// values instead of being skipped.
TEST(PathsAgree, Products) {
    FailureBudget budget;
    int parted = 0;
    forOperandPairs(11, [&](int32_t a, int32_t b) {
        // The locals may carry the names of the namespaces because a lookup in front of :: passes
        // over variables, so wide::fracMul below still finds the namespace.
        int32_t wide = wide::fixMul(a, b);
        int32_t narrow = narrow::fixMul(a, b);
        if (productsPartAt(a, b)) {
            ++parted;
            if ((wide != INT32_MIN || narrow != 0) && budget.spend())
                ADD_FAILURE() << call2("FIXMUL", a, b) << ": wide " << hex(wide) << ", narrow "
                              << hex(narrow) << ", expected 0x80000000 and 0";
        } else {
            EXPECT_SAME(budget, call2("FIXMUL", a, b), wide, narrow);
        }
        EXPECT_SAME(budget, call2("FRACMUL", a, b), wide::fracMul(a, b), narrow::fracMul(a, b));
        Long64 wideProduct, narrowProduct;
        wide::longMul(a, b, &wideProduct);
        narrow::longMul(a, b, &narrowProduct);
        EXPECT_SAME(budget, call2("LONGMUL high", a, b), wideProduct.high, narrowProduct.high);
        EXPECT_SAME(budget, call2("LONGMUL low", a, b), wideProduct.low, narrowProduct.low);
    });
    // Without this count, the branch for the parting case could go unvisited and the test would
    // still pass.
    EXPECT_GT(parted, 0) << "the boundary pairs include the parting case";
}

// The boundary pairs bring in zero divisors and INT32_MIN / -1, so the paths have to agree on
// saturation and not just on ordinary quotients.
TEST(PathsAgree, Quotients) {
    FailureBudget budget;
    forOperandPairs(12, [&](int32_t a, int32_t b) {
        EXPECT_SAME(budget, call2("FIXDIV", a, b), wide::scaledQuotient(a, b, SCALE_FIXED),
                    narrow::scaledQuotient(a, b, SCALE_FIXED));
        EXPECT_SAME(budget, call2("FRACDIV", a, b), wide::scaledQuotient(a, b, SCALE_FRACT),
                    narrow::scaledQuotient(a, b, SCALE_FRACT));
    });
}

TEST(PathsAgree, Ratios) {
    FailureBudget budget;
    auto check = [&](int16_t n, int16_t d) {
        EXPECT_SAME(budget, call2("FIXRATIO", n, d), wide::fixRatio(n, d), narrow::fixRatio(n, d));
    };
    // Every numerator against the boundary denominators, then random pairs.
    for (int n = INT16_MIN; n <= INT16_MAX; ++n)
        for (int16_t d : boundaryShorts())
            check(int16_t(n), d);
    Operands operands(13);
    for (int i = 0; i < RANDOM_CASES; ++i)
        check(operands.nextShort(), operands.nextShort());
}

TEST(PathsAgree, Hypotenuses) {
    FailureBudget budget;
    forOperandPairs(
        14,
        [&](int32_t a, int32_t b) {
            EXPECT_SAME(budget, call2("LONGHYPOT", a, b), wide::longHypot(a, b),
                        narrow::longHypot(a, b));
            int16_t shortA = int16_t(a);
            // The second short comes from the upper half of b, so that boundary values from 2^16
            // up also turn into short boundary values.
            int16_t shortB = int16_t(b >> 16);
            EXPECT_SAME(budget, call2("SHORTHYPOT", shortA, shortB),
                        wide::shortHypot(shortA, shortB), narrow::shortHypot(shortA, shortB));
        },
        RANDOM_CASES / 4);
}

TEST(PathsAgree, FormatConversions) {
    FailureBudget budget;
    forOperands(15, [&](int32_t x) {
        EXPECT_SAME(budget, "FIX2FRAC(" + hex(x) + ")", wide::fix2Frac(x), narrow::fix2Frac(x));
        EXPECT_SAME(budget, "FRAC2FIX(" + hex(x) + ")", wide::frac2Fix(x), narrow::frac2Fix(x));
        for (int scale : {SCALE_LONG, SCALE_FIXED, SCALE_FRACT})
            EXPECT_SAME(budget, "toDouble(" + hex(x) + ", " + std::to_string(scale) + ")",
                        std::bit_cast<uint64_t>(wide::toDouble(x, scale)),
                        std::bit_cast<uint64_t>(narrow::toDouble(x, scale)));
    });
}

// Doubles of every sign and fraction, exponents around the ranges of the conversions, and the
// special values.
template <class Check>
void forDoubles(uint64_t seed, int lowestExponent, int highestExponent, Check check) {
    // These are both zeros, both infinities, a quiet NaN of each sign, and the smallest and
    // largest positive subnormals. The random part below cannot produce them, as it builds normal
    // numbers only.
    for (uint64_t bits : {0x0ull, 0x8000000000000000ull, 0x7FF0000000000000ull,
                          0xFFF0000000000000ull, 0x7FF8000000000000ull, 0xFFF8000000000001ull,
                          0x0000000000000001ull, 0x000FFFFFFFFFFFFFull})
        check(std::bit_cast<double>(bits));
    Operands operands(seed);
    int span = highestExponent - lowestExponent + 1;
    for (int i = 0; i < RANDOM_CASES; ++i) {
        uint64_t bits = operands.nextBits();
        // The random exponent bits are reduced to the wanted range and biased by 1023. For -34 to
        // 34 the span is 69 and the stored exponent runs from 989 to 1057. The next line keeps the
        // random sign and fraction and puts this exponent in.
        uint64_t exponent = uint64_t(1023 + lowestExponent + int((bits >> 52 & 0x7FF) % span));
        check(std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | exponent << 52));
    }
}

TEST(PathsAgree, FromDoubles) {
    FailureBudget budget;
    // The range covers both ends of each format: at scale 0 saturation begins at 2^31, and at
    // scale 30 it begins at 2 while values below 2^-30 truncate to 0.
    forDoubles(16, -34, 34, [&](double d) {
        for (int scale : {SCALE_LONG, SCALE_FIXED, SCALE_FRACT})
            EXPECT_SAME(budget,
                        "fromDouble(" + hex(std::bit_cast<uint64_t>(d)) + ", " +
                            std::to_string(scale) + ")",
                        wide::fromDouble(d, scale), narrow::fromDouble(d, scale));
    });
    // Exponents up to 66 pass 2^63, where the 64-bit result saturates, and those from -3 up
    // include fractions that truncate to 0.
    forDoubles(17, -3, 66, [&](double d) {
        Long64 wide = wide::toLong64(d);
        Long64 narrow = narrow::toLong64(d);
        std::string call = "NUM2COMP(" + hex(std::bit_cast<uint64_t>(d)) + ")";
        EXPECT_SAME(budget, call + " high", wide.high, narrow.high);
        EXPECT_SAME(budget, call + " low", wide.low, narrow.low);
    });
}

// The one-path routines run their wide work through the two-path routines they call: the same
// arguments under each forced path give the same results.
TEST(PathsAgree, RoutinesOverTwoPathWork) {
    struct Results {
        int32_t sine, cosine, arcTangent, longRoot, fixedRoot, fractRoot;
    };
    // The path is a global setting, so it is set before the routines run, and the results are
    // returned by value to outlast the next change.
    auto compute = [](int16_t path, int32_t a, int32_t b) {
        setArithmeticPath(path);
        return Results{FRACSIN(a),  FRACCOS(a), FIXATAN2(a, b),
                       LONGSQRT(a), FIXSQRT(a), FRACSQRT(a)};
    };
    FailureBudget budget;
    std::vector<int32_t> boundary = boundaryValues();
    Operands operands(18);
    // The boundary values come on top of the random cases. They are paired with the same list read
    // backwards, so FIXATAN2 gets boundary values in both arguments without running all pairs.
    for (int i = 0; i < RANDOM_CASES / 4 + int(boundary.size()); ++i) {
        bool fromBoundary = i < int(boundary.size());
        int32_t a = fromBoundary ? boundary[i] : operands.nextSigned();
        int32_t b = fromBoundary ? boundary[boundary.size() - 1 - i] : operands.nextSigned();
        Results wide = compute(ARITHMETIC_PATH_WIDE, a, b);
        Results narrow = compute(ARITHMETIC_PATH_NARROW, a, b);
        EXPECT_SAME(budget, "FRACSIN(" + hex(a) + ")", wide.sine, narrow.sine);
        EXPECT_SAME(budget, "FRACCOS(" + hex(a) + ")", wide.cosine, narrow.cosine);
        EXPECT_SAME(budget, call2("FIXATAN2", a, b), wide.arcTangent, narrow.arcTangent);
        EXPECT_SAME(budget, "LONGSQRT(" + hex(a) + ")", wide.longRoot, narrow.longRoot);
        EXPECT_SAME(budget, "FIXSQRT(" + hex(a) + ")", wide.fixedRoot, narrow.fixedRoot);
        EXPECT_SAME(budget, "FRACSQRT(" + hex(a) + ")", wide.fractRoot, narrow.fractRoot);
    }
    // This test has no fixture to restore the setting, and without this line later tests in the
    // same process would start on the narrow path.
    setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
}

} // namespace
} // namespace fixmath::testing
