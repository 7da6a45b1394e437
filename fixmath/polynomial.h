// Horner's scheme on Fract coefficients, as the sine, cosine and arc tangent evaluate them.
#pragma once

#include "fixmath/inline.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fixmath {

// Coefficients highest power first; p = FRACMUL(p, s) + next, with wrapping 32-bit additions.
template <size_t count>
int32_t evaluatePolynomial(const std::array<int32_t, count>& coefficients, int32_t s) {
    int32_t p = coefficients[0];
    for (size_t i = 1; i < count; ++i)
        p = int32_t(uint32_t(fracMul(p, s)) + uint32_t(coefficients[i]));
    return p;
}

} // namespace fixmath
