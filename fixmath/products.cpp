// The products: FIXMUL, FRACMUL, SHORTMUL and LONGMUL.
#include "fixmath/paths.h"

namespace fixmath::wide {

void longMul(int32_t a, int32_t b, Long64* out) {
    uint64_t product = uint64_t(int64_t(a) * b);
    *out = {int32_t(uint32_t(product >> 32)), uint32_t(product)};
}

} // namespace fixmath::wide

using namespace fixmath;

ZEDOVA_EXPORT int32_t FIXMUL(int32_t a, int32_t b) {
    return fixMul(a, b);
}
ZEDOVA_EXPORT int32_t FRACMUL(int32_t a, int32_t b) {
    return fracMul(a, b);
}

// One path: the signed 16 x 16 -> 32-bit multiply is exact.
ZEDOVA_EXPORT int32_t SHORTMUL(int16_t a, int16_t b) {
    return int32_t(a) * int32_t(b);
}

ZEDOVA_EXPORT void LONGMUL(int32_t a, int32_t b, Long64* out) {
    if (wideArithmetic())
        wide::longMul(a, b, out);
    else
        narrow::longMul(a, b, out);
}
