// The products, quotients, roots and conversions against independent exact formulas (128-bit
// integers, or double arithmetic where it is exact), on both paths.
#include "fixmath_test_support.h"

#include <bit>
#include <cmath>

namespace fixmath::testing {
namespace {

// Each test of this suite runs twice, since the fixture forces the path before the test body and
// resets it to unknown afterwards. The tests call the public routines, which follow that setting,
// and wide() tells the expected-value helpers which path is active.
class Exact : public BothPaths {};
FIXMATH_BOTH_PATHS(Exact);

using Int128 = __int128;

// Widening to 64 bits before negating lets INT32_MIN come out as 2^31 instead of overflowing.
uint64_t magnitude(int32_t v) {
    return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
}

// a x b / 2^scale truncated toward zero; when that does not fit, its low 31 bits (negated for a
// negative product) under the product's sign. The narrow path gives 0 where the truncated
// magnitude is a nonzero multiple of 2^32.
int32_t expectedProduct(int32_t a, int32_t b, int scale, bool wide) {
    // The magnitudes are at most 2^31, so their product is at most 2^62 and fits. For 1.5 x -2.0
    // at scale 16, 98304 * 131072 >> 16 is 196608, and the last return makes it -196608, or -3.0.
    uint64_t truncated = (magnitude(a) * magnitude(b)) >> scale;
    bool negative = (a < 0) != (b < 0);
    // Zero must leave here, or a tiny negative product would get the sign bit below and become
    // INT32_MIN. The wide path takes that way only for a nonzero magnitude such as 2^32, whose low
    // 31 bits are 0.
    if (truncated == 0 || (!wide && uint32_t(truncated) == 0))
        return 0;
    if (!negative)
        return int32_t(truncated & 0x7FFFFFFF);
    return int32_t(((0 - truncated) & 0x7FFFFFFF) | 0x80000000u);
}

// The division truncates toward zero because it works on magnitudes: 1 / 3 at scale 16 gives 21845
// and -1 / 3 gives -21845. A zero divisor saturates by the dividend's sign, with 0 / 0 counted as
// positive, and quotients of 2^31 or more saturate too.
int32_t expectedQuotient(int32_t a, int32_t b, int scale) {
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    bool negative = (a < 0) != (b < 0);
    Int128 quotient = (Int128(magnitude(a)) << scale) / magnitude(b);
    if (quotient >= (Int128(1) << 31))
        return negative ? INT32_MIN : INT32_MAX;
    return int32_t(negative ? -quotient : quotient);
}

// The root is right when root^2 <= radicand < (root + 1)^2, so 4 is the root of 24. This needs no
// second square root to compare with. The 64-bit 1 keeps root + 1 from wrapping at 0xFFFFFFFF.
bool isRoot(uint32_t root, Int128 radicand) {
    return Int128(root) * root <= radicand &&
           Int128(root + uint64_t(1)) * (root + uint64_t(1)) > radicand;
}

TEST_P(Exact, ProductsAndQuotients) {
    FailureBudget budget;
    Operands operands(21);
    std::vector<int32_t> boundary = boundaryValues();
    // The first operand walks through the boundary values before turning random, while the second
    // is random throughout. The loop ends early once more mismatches were found than the budget
    // reports.
    for (int i = 0; i < RANDOM_CASES / 2 && !budget.exhausted(); ++i) {
        int32_t a = i < int(boundary.size()) ? boundary[i] : operands.nextSigned();
        int32_t b = operands.nextSigned();
        auto call = [&] { return "(" + hex(a) + ", " + hex(b) + ")"; };
        int32_t result;
        // The budget is asked last in the condition, so that only real mismatches use it up.
        if ((result = FIXMUL(a, b)) != expectedProduct(a, b, 16, wide()) && budget.spend())
            ADD_FAILURE() << "FIXMUL" << call() << " gives " << hex(result);
        if ((result = FRACMUL(a, b)) != expectedProduct(a, b, 30, wide()) && budget.spend())
            ADD_FAILURE() << "FRACMUL" << call() << " gives " << hex(result);
        if ((result = FIXDIV(a, b)) != expectedQuotient(a, b, 16) && budget.spend())
            ADD_FAILURE() << "FIXDIV" << call() << " gives " << hex(result);
        if ((result = FRACDIV(a, b)) != expectedQuotient(a, b, 30) && budget.spend())
            ADD_FAILURE() << "FRACDIV" << call() << " gives " << hex(result);
        Long64 product;
        LONGMUL(a, b, &product);
        // The 64-bit product cannot overflow, its largest magnitude being 2^62. The high half is
        // compared signed and the low half unsigned: -1 x 1 has high -1 and low 0xFFFFFFFF.
        int64_t exact = int64_t(a) * b;
        if ((product.high != int32_t(exact >> 32) || product.low != uint32_t(exact)) &&
            budget.spend())
            ADD_FAILURE() << "LONGMUL" << call() << " gives " << hex(product.high) << " "
                          << hex(product.low);
    }
}

TEST_P(Exact, Ratios) {
    FailureBudget budget;
    Operands operands(22);
    for (int i = 0; i < RANDOM_CASES / 4; ++i) {
        int16_t n = operands.nextShort();
        int16_t d = operands.nextShort();
        int64_t expected = d == 0 ? (n >= 0 ? INT32_MAX : INT32_MIN) : (int64_t(n) * 65536) / d;
        // Only the upper end needs clipping: -32768 / -1 gives 2^31, one too many, while -32768 /
        // 1 gives exactly INT32_MIN.
        expected = std::min<int64_t>(expected, INT32_MAX);
        int32_t result = FIXRATIO(n, d);
        if (result != expected && budget.spend())
            ADD_FAILURE() << "FIXRATIO(" << n << ", " << d << ") gives " << hex(result);
    }
}

TEST_P(Exact, RootsAndHypotenuses) {
    FailureBudget budget;
    Operands operands(23);
    for (int i = 0; i < RANDOM_CASES / 16; ++i) {
        int32_t x = operands.nextSigned();
        int32_t y = operands.nextSigned();
        // The radicand is the operand's bits read as unsigned, so LONGSQRT(-1) must give 65535,
        // the root of 2^32 - 1.
        uint32_t bits = uint32_t(x);
        int32_t root;
        if (!isRoot(uint32_t(root = LONGSQRT(x)), bits) && budget.spend())
            ADD_FAILURE() << "LONGSQRT(" << hex(x) << ") gives " << hex(root);
        // Shifting the radicand left by the format's fraction bits keeps the root in that format:
        // 4.0 is 2^18, shifted by 16 it is 2^34, and its root 2^17 is 2.0. The 30-bit shift below
        // does the same for 2.30.
        if (!isRoot(uint32_t(root = FIXSQRT(x)), Int128(bits) << 16) && budget.spend())
            ADD_FAILURE() << "FIXSQRT(" << hex(x) << ") gives " << hex(root);
        if (!isRoot(uint32_t(root = FRACSQRT(x)), Int128(bits) << 30) && budget.spend())
            ADD_FAILURE() << "FRACSQRT(" << hex(x) << ") gives " << hex(root);
        Int128 sum = Int128(magnitude(x)) * magnitude(x) + Int128(magnitude(y)) * magnitude(y);
        root = LONGHYPOT(x, y);
        // A sum of 2^62 or more means a hypotenuse of at least 2^31, which has to saturate at
        // INT32_MAX.
        bool good = sum >= (Int128(1) << 62) ? root == INT32_MAX : isRoot(uint32_t(root), sum);
        if (!good && budget.spend())
            ADD_FAILURE() << "LONGHYPOT(" << hex(x) << ", " << hex(y) << ") gives " << hex(root);
        int16_t a = int16_t(x);
        int16_t b = int16_t(y);
        if (!isRoot(uint32_t(root = SHORTHYPOT(a, b)), int32_t(a) * a + int32_t(b) * b) &&
            budget.spend())
            ADD_FAILURE() << "SHORTHYPOT(" << a << ", " << b << ") gives " << hex(root);
    }
}

TEST_P(Exact, FixedFormatConversions) {
    FailureBudget budget;
    Operands operands(24);
    for (int i = 0; i < RANDOM_CASES / 4; ++i) {
        int32_t x = operands.nextSigned();
        // The double arithmetic is exact here, as a 32-bit integer is only divided by a power of
        // two. Both conversions round down, so -1 gives -1 and not 0.
        int64_t floorFixed = int64_t(std::floor(x / 65536.0));
        int64_t floorFract = int64_t(std::floor(x / 16384.0));
        // Nearest, halves away from zero, saturated at 32767.
        int64_t rounded = std::min<int64_t>(int64_t(std::round(x / 65536.0)), 32767);
        int32_t fract = FIX2FRAC(x);
        // Values in [-2.0, 2.0) fit 2.30 and convert exactly. Outside, the result keeps the sign
        // of x and the low 31 bits of the shifted value: 3.0 (0x30000) becomes 0x40000000.
        bool fractGood = x >= -0x20000 && x < 0x20000
                             ? fract == int64_t(x) * 16384
                             : (fract < 0) == (x < 0) && (uint32_t(fract) & 0x7FFFFFFF) ==
                                                             ((uint32_t(x) << 14) & 0x7FFFFFFF);
        if ((FIX2LONG(x) != floorFixed || FRAC2FIX(x) != floorFract || FIXROUND(x) != rounded ||
             LONG2FIX(x) != int32_t(uint32_t(x) * 65536u) || !fractGood) &&
            budget.spend())
            ADD_FAILURE() << hex(x) << ": FIX2LONG " << hex(FIX2LONG(x)) << " FRAC2FIX "
                          << hex(FRAC2FIX(x)) << " FIXROUND " << FIXROUND(x) << " LONG2FIX "
                          << hex(LONG2FIX(x)) << " FIX2FRAC " << hex(fract);
    }
}

TEST_P(Exact, DoubleConversions) {
    FailureBudget budget;
    Operands operands(25);
    // The scale is the number of fraction bits of the format, so one loop can check the three
    // pairs of routines.
    const struct {
        const char* name;
        double (*to)(int32_t);
        int32_t (*from)(double);
        int scale;
    } formats[] = {
        {"LONG", LONG2X, X2LONG, 0}, {"FIX", FIX2X, X2FIX, 16}, {"FRAC", FRAC2X, X2FRAC, 30}};
    for (int i = 0; i < RANDOM_CASES / 4; ++i) {
        int32_t x = operands.nextSigned();
        // A double whose magnitude runs from 2^-36 to 2^36.
        uint64_t bits = operands.nextBits();
        // The mask keeps sign and fraction and sets the exponent to 0, giving a magnitude in [1,
        // 2) that ldexp then scales. The spread reaches values that truncate to 0 as well as ones
        // that saturate.
        double d = std::ldexp(
            std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull),
            int((bits >> 52) % 73) - 36);
        for (const auto& f : formats) {
            double converted = f.to(x);
            // Exact equality is right, as a double holds each 32-bit integer and its power-of-two
            // fractions without rounding.
            if (converted != std::ldexp(double(x), -f.scale) && budget.spend())
                ADD_FAILURE() << f.name << "2X(" << hex(x) << ") gives " << converted;
            // Truncated toward zero, saturated by the sign at 2^31.
            double scaled = std::trunc(std::ldexp(d, f.scale));
            int64_t expected = scaled >= 2147483648.0    ? INT32_MAX
                               : scaled <= -2147483648.0 ? INT32_MIN
                                                         : int64_t(scaled);
            int32_t result = f.from(d);
            if (result != expected && budget.spend())
                ADD_FAILURE() << "X2" << f.name << "(" << d << ") gives " << hex(result);
        }
        Long64 out;
        // The factor 1e9 lifts the larger values past 2^63, so that the 64-bit saturation is
        // reached too.
        NUM2COMP(d * 1e9, &out);
        double wholeScaled = std::trunc(d * 1e9);
        // The range is tested before the cast, because casting an out-of-range double to int64_t
        // is undefined.
        Int128 expected = std::fabs(wholeScaled) >= 9223372036854775808.0
                              ? (wholeScaled > 0 ? INT64_MAX : INT64_MIN)
                              : Int128(int64_t(wholeScaled));
        if ((out.high != int32_t(int64_t(expected) >> 32) || out.low != uint32_t(expected)) &&
            budget.spend())
            ADD_FAILURE() << "NUM2COMP(" << d * 1e9 << ") gives " << hex(out.high) << " "
                          << hex(out.low);
    }
}

} // namespace
} // namespace fixmath::testing
