// The layout of an IEEE 754 binary64 as the double conversions read and write it.
#pragma once

#include <cstdint>

namespace fixmath {

constexpr uint64_t DOUBLE_SIGN_MASK = 0x8000000000000000u;
constexpr uint64_t DOUBLE_EXPONENT_MASK = 0x7FF0000000000000u;
constexpr uint64_t DOUBLE_FRACTION_MASK = 0x000FFFFFFFFFFFFFu;
constexpr int DOUBLE_FRACTION_BITS = 52;
constexpr int DOUBLE_EXPONENT_BIAS = 1023;

// The same fields in word 3 (the top word) of the double in memory.
constexpr uint16_t DOUBLE_WORD_SIGN_MASK = 0x8000;
constexpr uint16_t DOUBLE_WORD_EXPONENT_MASK = 0x7FF0;
constexpr uint16_t DOUBLE_WORD_FRACTION_MASK = 0x000F;
constexpr int DOUBLE_WORD_EXPONENT_SHIFT = 4;

// Exponent field of a number whose leading 1 is bit 31 of a long, less that leading bit's shift
// count: 1023 + 32 (the wide path counts down from -scale one per shift past the leading 1).
constexpr int DOUBLE_EXPONENT_OF_LONG = 0x41F;

} // namespace fixmath
