// Inline Fixed and Fract products for the per-pixel loop, bit for bit the library's wide path.
#pragma once

#include <cstdint>

namespace engine {

// a x b / 2^k truncated toward zero; on overflow the low 31 bits of the truncated magnitude
// with the sign of the product in bit 31, as FIXMUL (k = 16) and FRACMUL (k = 30) give.
template <int K>
inline int32_t scaledProduct(int32_t a, int32_t b) {
    int64_t product = int64_t(a) * b;
    product += (product >> 63) & ((int64_t(1) << K) - 1);
    const uint64_t bits = uint64_t(product);
    return int32_t((uint32_t(bits >> K) & 0x7FFFFFFFu) | (uint32_t(bits >> 32) & 0x80000000u));
}

inline int32_t fixMul(int32_t a, int32_t b) {
    return scaledProduct<16>(a, b);
}
inline int32_t fracMul(int32_t a, int32_t b) {
    return scaledProduct<30>(a, b);
}

} // namespace engine
