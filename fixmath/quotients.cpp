// The quotients: FIXDIV, FRACDIV and FIXRATIO, truncated toward zero and saturated.
#include "fixmath/paths.h"

namespace fixmath::wide {

// a x 2^scale / b: a zero divisor or a quotient of 2^31 or more saturates by the sign.
int32_t scaledQuotient(int32_t a, int32_t b, int scale) {
    bool negative = (a < 0) != (b < 0);
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    uint64_t dividend = uint64_t(a < 0 ? 0u - uint32_t(a) : uint32_t(a)) << scale;
    uint32_t divisor = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
    if ((dividend >> 32) >= divisor)
        return negative ? INT32_MIN : INT32_MAX;
    uint64_t quotient = dividend / divisor;
    if (quotient >= 0x80000000u)
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -int32_t(quotient) : int32_t(quotient);
}

int32_t fixRatio(int16_t numerator, int16_t denominator) {
    if (denominator == 0)
        return numerator >= 0 ? INT32_MAX : INT32_MIN;
    int64_t quotient = (int64_t(numerator) << 16) / denominator;
    // Only -32768 / -1 leaves the range.
    return quotient > INT32_MAX ? INT32_MAX : int32_t(quotient);
}

} // namespace fixmath::wide

using namespace fixmath;

ZEDOVA_EXPORT int32_t FIXDIV(int32_t a, int32_t b) {
    return wideArithmetic() ? wide::scaledQuotient(a, b, SCALE_FIXED)
                            : narrow::scaledQuotient(a, b, SCALE_FIXED);
}

ZEDOVA_EXPORT int32_t FRACDIV(int32_t a, int32_t b) {
    return fracDiv(a, b);
}

ZEDOVA_EXPORT int32_t FIXRATIO(int16_t numerator, int16_t denominator) {
    return wideArithmetic() ? wide::fixRatio(numerator, denominator)
                            : narrow::fixRatio(numerator, denominator);
}
