// The library's stated results, each checked on both arithmetic paths.
#include "fixmath_test_support.h"

#include <bit>
#include <cmath>
#include <limits>

namespace fixmath::testing {
namespace {

// Runs fixed-point routines over tables of inputs and exact expected results. Most rows hold raw
// 32-bit patterns, which are cast to the signed argument type at the call and compared as hex
// text, so a mismatch shows the differing bits. A row has one expected value for both paths; the
// overflowed product test alone asks wide() which answer to expect. The checks are EXPECT macros,
// so a failing row does not stop the rows after it, and the streamed text names the call that
// failed.
class StatedValues : public BothPaths {};
FIXMATH_BOTH_PATHS(StatedValues);

// The routine is held as a plain function pointer, so one table can mix conversions, roots and
// trigonometry as long as they share this signature.
struct UnaryCase {
    const char* name;
    int32_t (*routine)(int32_t);
    // Unsigned because the tables write negative values as bit patterns: 0xFFFF8000 is -0.5 in
    // 16.16, and brace initialization would reject that literal for an int32_t as a narrowing
    // conversion.
    uint32_t argument;
    uint32_t expected;
};

// FIX2LONG rounds down, so -0.5 (0xFFFF8000) gives -1. LONG2FIX keeps only the low 16 bits.
// FIX2FRAC shifts left by 14 but keeps the argument's sign bit: -3.0 (0xFFFD0000) shifts to
// 0x40000000 and is expected as 0xC0000000. The roots read their argument as unsigned and drop the
// fraction, so LONGSQRT of 0xFFFFFFFF is 65535 and of 24 is 4. Sine and cosine take 16.16 radians,
// with 0x00019220 as the quarter turn, and return 2.30, where 0x40000000 is 1.0.
TEST_P(StatedValues, OneArgument) {
    const UnaryCase cases[] = {
        {"FIX2LONG", FIX2LONG, 0xFFFF8000, 0xFFFFFFFF},
        {"FIX2LONG", FIX2LONG, 0x0001FFFF, 0x00000001},
        {"FRAC2FIX", FRAC2FIX, 0xFFFFFFFF, 0xFFFFFFFF},
        {"LONG2FIX", LONG2FIX, 0x00012345, 0x23450000},
        {"LONG2FIX", LONG2FIX, 0x00010000, 0x00000000},
        {"FIX2FRAC", FIX2FRAC, 0x00020000, 0x00000000},
        {"FIX2FRAC", FIX2FRAC, 0xFFFE0000, 0x80000000},
        {"FIX2FRAC", FIX2FRAC, 0x00010000, 0x40000000},
        {"FIX2FRAC", FIX2FRAC, 0xFFFD0000, 0xC0000000},
        {"FIX2FRAC", FIX2FRAC, 0x7FFFFFFF, 0x7FFFC000},
        {"LONGSQRT", LONGSQRT, 0, 0},
        {"LONGSQRT", LONGSQRT, 3, 1},
        {"LONGSQRT", LONGSQRT, 4, 2},
        {"LONGSQRT", LONGSQRT, 24, 4},
        {"LONGSQRT", LONGSQRT, 0x7FFFFFFF, 46340},
        {"LONGSQRT", LONGSQRT, 0xFFFFFFFF, 65535},
        {"FIXSQRT", FIXSQRT, 0x00020000, 0x00016A09},
        {"FIXSQRT", FIXSQRT, 0x00010000, 0x00010000},
        {"FIXSQRT", FIXSQRT, 0x00040000, 0x00020000},
        {"FIXSQRT", FIXSQRT, 0xFFFFFFFF, 0x00FFFFFF},
        {"FRACSQRT", FRACSQRT, 0x80000000, 0x5A827999},
        {"FRACSQRT", FRACSQRT, 0x40000000, 0x40000000},
        {"FRACSQRT", FRACSQRT, 0xFFFFFFFF, 0x7FFFFFFF},
        {"FRACSIN", FRACSIN, 0, 0},
        {"FRACCOS", FRACCOS, 0, 0x40000000},
        {"FRACSIN", FRACSIN, 0x00019220, 0x40000000},
        {"FRACCOS", FRACCOS, 0x00019220, 0},
        {"FRACSIN", FRACSIN, 0x00032440, 0},
        {"FRACCOS", FRACCOS, 0x00032440, 0xC0000000},
        {"FRACSIN", FRACSIN, 0x0000C910, 0x2D413CCD},
        {"FRACCOS", FRACCOS, 0x0000C910, 0x2D413CCE},
        {"FRACSIN", FRACSIN, 0xFFFF36F0, 0xD2BEC333},
        {"FRACSIN", FRACSIN, 1, 0x00003FFF},
        {"FRACSIN", FRACSIN, 0xFFFFFFFF, 0xFFFFC001},
        {"FRACCOS", FRACCOS, 1, 0x40000000},
        {"FRACSIN", FRACSIN, 0x00064880, 0},
        {"FRACCOS", FRACCOS, 0x00064880, 0x40000000},
        {"FRACSIN", FRACSIN, 0x80000000, 0xC7168CBD},
    };
    for (const UnaryCase& c : cases)
        EXPECT_EQ(hex(c.routine(int32_t(c.argument))), hex(c.expected))
            << c.name << "(" << hex(c.argument) << ")";
}

// Halves round away from zero: 1.5 (0x00018000) gives 2 and -1.5 (0xFFFE8000) gives -2, while
// 0x00017FFF, just below the half, gives 1. At the top the result saturates: 0x7FFF8000 is
// 32767.5, and 32768 would not fit 16 bits, so 32767 is expected.
TEST_P(StatedValues, Rounding) {
    const struct {
        uint32_t argument;
        int16_t expected;
    } cases[] = {
        {0x00018000, 2},     {0x00017FFF, 1},     {0xFFFE8000, -2},     {0xFFFF0000, -1},
        {0xFFFFFFFF, 0},     {0xFFFEC000, -1},    {0xFFFF8000, -1},     {0x7FFF8000, 32767},
        {0x7FFFFFFF, 32767}, {0x7FFF7FFF, 32767}, {0x80000000, -32768}, {0x00000000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FIXROUND(int32_t(c.argument)), c.expected)
            << "FIXROUND(" << hex(c.argument) << ")";
}

// Operand order matters here: a is the dividend and b the divisor in the divisions, and FIXATAN2
// takes x in a and y in b, the reverse of std::atan2. So (0, 1) is the positive y axis and gives
// 0x00019220, a quarter turn.
struct BinaryCase {
    const char* name;
    int32_t (*routine)(int32_t, int32_t);
    uint32_t a;
    uint32_t b;
    uint32_t expected;
};

TEST_P(StatedValues, TwoArguments) {
    const BinaryCase cases[] = {
        {"FIXMUL", FIXMUL, 0x00018000, 0x00020000, 0x00030000},
        {"FIXMUL", FIXMUL, 0x00018000, 0x00018000, 0x00024000},
        {"FIXMUL", FIXMUL, 0xFFFFFFFF, 0x00008000, 0x00000000},
        {"FIXMUL", FIXMUL, 0xFFFE8000, 0x00018000, 0xFFFDC000},
        {"FIXMUL", FIXMUL, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFF0000},
        {"FIXMUL", FIXMUL, 0x00C80000, 0xFF380000, 0xE3C00000},
        {"FRACMUL", FRACMUL, 0x40000000, 0x40000000, 0x40000000},
        {"FRACMUL", FRACMUL, 0x80000000, 0x40000000, 0x80000000},
        {"FRACMUL", FRACMUL, 0x80000000, 0x80000000, 0x00000000},
        {"FRACMUL", FRACMUL, 0xFFFFFFFF, 0x20000000, 0x00000000},
        {"FRACMUL", FRACMUL, 0x60000000, 0x60000000, 0x10000000},
        {"FIXDIV", FIXDIV, 0x00010000, 0x00030000, 0x00005555},
        {"FIXDIV", FIXDIV, 0xFFFF0000, 0x00030000, 0xFFFFAAAB},
        {"FIXDIV", FIXDIV, 10, 0xFFFFFFC7, 0xFFFFD317},
        {"FIXDIV", FIXDIV, 5, 0, 0x7FFFFFFF},
        {"FIXDIV", FIXDIV, 0, 0, 0x7FFFFFFF},
        {"FIXDIV", FIXDIV, 0xFFFFFFFB, 0, 0x80000000},
        {"FIXDIV", FIXDIV, 0x7FFFFFFF, 0x00008000, 0x7FFFFFFF},
        {"FIXDIV", FIXDIV, 0x80000000, 0x00010000, 0x80000000},
        {"FIXDIV", FIXDIV, 0x80000000, 0xFFFF0000, 0x7FFFFFFF},
        {"FIXDIV", FIXDIV, 0x00016E12, 0x0001A03A, 0x0000E126},
        {"FIXDIV", FIXDIV, 0x00035F09, 0x00076243, 0x000074E1},
        {"FRACDIV", FRACDIV, 1, 3, 0x15555555},
        {"FRACDIV", FRACDIV, 64, 64, 0x40000000},
        {"FRACDIV", FRACDIV, 2, 1, 0x7FFFFFFF},
        {"FRACDIV", FRACDIV, 0xFFFFFFFF, 1, 0xC0000000},
        {"FRACDIV", FRACDIV, 0xFFFFFE4C, 0x0031F5B7, 0xFFFDD179},
        {"LONGHYPOT", LONGHYPOT, 0x40000000, 0, 0x40000000},
        {"LONGHYPOT", LONGHYPOT, 0xFFFFFFFD, 4, 5},
        {"LONGHYPOT", LONGHYPOT, 0x7FFFFFFF, 0, 0x7FFFFFFF},
        // a^2 + b^2 of 2^62 or more saturates.
        {"LONGHYPOT", LONGHYPOT, 0x80000000, 0, 0x7FFFFFFF},
        {"LONGHYPOT", LONGHYPOT, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {"LONGHYPOT", LONGHYPOT, 0x80000000, 0x80000000, 0x7FFFFFFF},
        {"FIXATAN2", FIXATAN2, 1, 0, 0},
        {"FIXATAN2", FIXATAN2, 0, 1, 0x00019220},
        {"FIXATAN2", FIXATAN2, 0xFFFFFFFF, 0, 0x00032440},
        {"FIXATAN2", FIXATAN2, 0, 0xFFFFFFFF, 0xFFFE6DE0},
        {"FIXATAN2", FIXATAN2, 1, 1, 0x0000C910},
        {"FIXATAN2", FIXATAN2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFDA4D0},
        {"FIXATAN2", FIXATAN2, 3, 4, 0x0000ED64},
        {"FIXATAN2", FIXATAN2, 4, 3, 0x0000A4BC},
        {"FIXATAN2", FIXATAN2, 0x00010000, 1, 1},
        {"FIXATAN2", FIXATAN2, 0xFFFF0000, 1, 0x0003243F},
        {"FIXATAN2", FIXATAN2, 0xFFFF0000, 0xFFFFFFFF, 0xFFFCDBC1},
        {"FIXATAN2", FIXATAN2, 0, 0, 0x0000B3A6},
        // A coordinate 0x80000000 is the magnitude 2^31.
        {"FIXATAN2", FIXATAN2, 0x80000000, 0, 0x00032440},
        {"FIXATAN2", FIXATAN2, 0, 0x80000000, 0xFFFE6DE0},
        {"FIXATAN2", FIXATAN2, 0x80000000, 0x80000000, 0xFFFDA4D0},
        {"FIXATAN2", FIXATAN2, 0x7FFFFFFF, 0x80000000, 0xFFFF36F0},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(hex(c.routine(int32_t(c.a), int32_t(c.b))), hex(c.expected))
            << c.name << "(" << hex(c.a) << ", " << hex(c.b) << ")";
}

// The one overflowed product on which the paths part: a negative product whose truncated
// magnitude is a nonzero multiple of 2^32 (256.0 x -256.0).
TEST_P(StatedValues, OverflowedProductOfMultipleOf2To32) {
    // The raw product is -2^48, and dropping 16 fraction bits leaves -2^32, whose low word is
    // zero. The wide path still delivers the sign bit, 0x80000000; the narrow path delivers plain
    // 0.
    EXPECT_EQ(hex(FIXMUL(0x01000000, int32_t(0xFF000000))), hex(wide() ? 0x80000000u : 0u));
}

// FIXRATIO divides two integers into a 16.16 result, so the edge lies at 32768: -32768 / 1 fits
// exactly as 0x80000000, -32768 / -1 would be 32768.0 and saturates, and 32767 / -1 still fits as
// 0x80010000. SHORTHYPOT drops the fraction: 600, 600 is 848.53 and gives 848.
TEST_P(StatedValues, ShortArguments) {
    const struct {
        const char* name;
        int32_t (*routine)(int16_t, int16_t);
        int16_t a;
        int16_t b;
        uint32_t expected;
    } cases[] = {
        {"FIXRATIO", FIXRATIO, 1, 3, 0x00005555},
        {"FIXRATIO", FIXRATIO, -1, 3, 0xFFFFAAAB},
        {"FIXRATIO", FIXRATIO, 300, 100, 0x00030000},
        {"FIXRATIO", FIXRATIO, 5, 0, 0x7FFFFFFF},
        {"FIXRATIO", FIXRATIO, 0, 0, 0x7FFFFFFF},
        {"FIXRATIO", FIXRATIO, -5, 0, 0x80000000},
        {"FIXRATIO", FIXRATIO, -32768, 1, 0x80000000},
        {"FIXRATIO", FIXRATIO, -32768, -1, 0x7FFFFFFF},
        {"FIXRATIO", FIXRATIO, 32767, -1, 0x80010000},
        {"SHORTMUL", SHORTMUL, -32768, -32768, 0x40000000},
        {"SHORTMUL", SHORTMUL, -3, 7, 0xFFFFFFEB},
        {"SHORTHYPOT", SHORTHYPOT, 3, 4, 5},
        {"SHORTHYPOT", SHORTHYPOT, -32768, -32768, 46340},
        {"SHORTHYPOT", SHORTHYPOT, 600, 600, 848},
        {"SHORTHYPOT", SHORTHYPOT, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.routine(c.a, c.b)), hex(c.expected))
            << c.name << "(" << c.a << ", " << c.b << ")";
}

// These conversions are exact, since a double's 53-bit significand holds any 32-bit integer and
// the scaling is a power of two. FIX2X of 1 is 2^-16, so its exponent field is 1023 - 16 = 0x3EF.
TEST_P(StatedValues, ToDouble) {
    const struct {
        const char* name;
        double (*routine)(int32_t);
        uint32_t argument;
        uint64_t expectedBits;
    } cases[] = {
        {"LONG2X", LONG2X, 0xFFFFFFFF, 0xBFF0000000000000}, // bytes 00 00 00 00 00 00 F0 BF
        {"LONG2X", LONG2X, 0, 0},
        {"LONG2X", LONG2X, 0x80000000, 0xC1E0000000000000},
        {"LONG2X", LONG2X, 0x7FFFFFFF, 0x41DFFFFFFFC00000},
        {"FIX2X", FIX2X, 0x00010000, 0x3FF0000000000000},
        {"FIX2X", FIX2X, 1, 0x3EF0000000000000},
        {"FRAC2X", FRAC2X, 0x40000000, 0x3FF0000000000000},
        {"FRAC2X", FRAC2X, 0x80000000, 0xC000000000000000},
    };
    // Comparing the bits is stricter than comparing doubles, where a result of -0.0 would pass as
    // 0.
    for (const auto& c : cases)
        EXPECT_EQ(hex(std::bit_cast<uint64_t>(c.routine(int32_t(c.argument)))), hex(c.expectedBits))
            << c.name << "(" << hex(c.argument) << ")";
}

// Conversion scales, truncates toward zero and then saturates. 32767.99998 x 65536 is about
// 2147483646.69, so 0x7FFFFFFE is expected, one below the limit; 2^-17 scales to 0.5 and gives 0.
// Infinities go to the limit of their sign, and NaN goes to the positive limit.
TEST_P(StatedValues, FromDouble) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        int32_t (*routine)(double);
        double argument;
        uint32_t expected;
    } cases[] = {
        {"X2FIX", X2FIX, 1.0, 0x00010000},
        {"X2FIX", X2FIX, -1.5, 0xFFFE8000},
        {"X2FIX", X2FIX, std::ldexp(1.0, -17), 0},
        {"X2FIX", X2FIX, std::ldexp(1.0, -16), 1},
        {"X2FIX", X2FIX, 32768.0, 0x7FFFFFFF},
        {"X2FIX", X2FIX, -32768.0, 0x80000000},
        {"X2FIX", X2FIX, 32767.99998, 0x7FFFFFFE},
        {"X2FRAC", X2FRAC, 2.0, 0x7FFFFFFF},
        {"X2FRAC", X2FRAC, -2.0, 0x80000000},
        {"X2FRAC", X2FRAC, 1.0, 0x40000000},
        {"X2LONG", X2LONG, -1e10, 0x80000000},
        {"X2LONG", X2LONG, infinity, 0x7FFFFFFF},
        {"X2LONG", X2LONG, -infinity, 0x80000000},
        {"X2LONG", X2LONG, nan, 0x7FFFFFFF},
        {"X2LONG", X2LONG, -1.5, 0xFFFFFFFF},
        {"X2LONG", X2LONG, 2147483647.0, 0x7FFFFFFF},
        {"X2LONG", X2LONG, 2147483648.0, 0x7FFFFFFF},
        {"X2LONG", X2LONG, -2147483647.0, 0x80000001},
        {"X2LONG", X2LONG, std::ldexp(1.0, -1074), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.routine(c.argument)), hex(c.expected))
            << c.name << "(" << c.argument << ")";
}

// A 64-bit result is split into a high word that carries the sign and a low word. NUM2COMP
// truncates and saturates at the 64-bit limits: 1e19 exceeds 2^63 - 1, about 9.22e18. The row 2^53
// + 2 is the next double after 2^53 and needs both words right.
TEST_P(StatedValues, SixtyFourBitResults) {
    const struct {
        double argument;
        uint32_t high;
        uint32_t low;
    } conversions[] = {
        {-1.5, 0xFFFFFFFF, 0xFFFFFFFF},
        {std::ldexp(1.0, 53) + 2, 0x00200000, 0x00000002},
        {1e19, 0x7FFFFFFF, 0xFFFFFFFF},
        {-1e19, 0x80000000, 0x00000000},
        {0.75, 0, 0},
        {std::numeric_limits<double>::infinity(), 0x7FFFFFFF, 0xFFFFFFFF},
        {-std::ldexp(1.0, 62), 0xC0000000, 0},
    };
    for (const auto& c : conversions) {
        // The fill pattern matches no expected word, so a half that NUM2COMP leaves unwritten
        // shows up as a mismatch.
        Long64 out = {0x5A5A5A5A, 0x5A5A5A5A};
        // The routine must hand back the pointer it was given. This call also fills out, so it has
        // to come before the two checks below.
        EXPECT_EQ(NUM2COMP(c.argument, &out), &out);
        EXPECT_EQ(hex(out.high), hex(c.high)) << "NUM2COMP(" << c.argument << ")";
        EXPECT_EQ(hex(out.low), hex(c.low)) << "NUM2COMP(" << c.argument << ")";
    }
    const struct {
        uint32_t a;
        uint32_t b;
        uint32_t high;
        uint32_t low;
    } products[] = {
        {0x80000000, 0x80000000, 0x40000000, 0},
        {0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x3FFFFFFF, 0x00000001},
        {0x80000000, 0x7FFFFFFF, 0xC0000000, 0x80000000},
    };
    // No product needs saturating: the largest magnitude, -2^31 squared, is 2^62 and fits a signed
    // 64-bit value. The last row gives -2^62 + 2^31, which splits into 0xC0000000 and 0x80000000.
    for (const auto& c : products) {
        Long64 out = {};
        LONGMUL(int32_t(c.a), int32_t(c.b), &out);
        EXPECT_EQ(hex(out.high), hex(c.high)) << "LONGMUL(" << hex(c.a) << ", " << hex(c.b) << ")";
        EXPECT_EQ(hex(out.low), hex(c.low)) << "LONGMUL(" << hex(c.a) << ", " << hex(c.b) << ")";
    }
}

} // namespace
} // namespace fixmath::testing
