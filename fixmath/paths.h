// The wide and the narrow entry point of every two-path routine, and the dispatching forms the
// library's own routines call. Internal to the module, its tests and its benchmarks.
#pragma once

#include "fixmath/fixmath.h"
#include "fixmath/inline.h"
#include "fixmath/words.h"

#include <cstdint>

namespace fixmath {

// Fraction bits of the formats, the scale of the shared conversions, products and quotients.
constexpr int SCALE_LONG = 0;
constexpr int SCALE_FIXED = 16;
constexpr int SCALE_FRACT = 30;

namespace wide {
int32_t fix2Frac(int32_t x);
int32_t frac2Fix(int32_t x);
double toDouble(int32_t value, int scale);
int32_t fromDouble(double d, int scale);
Long64 toLong64(double d);
void longMul(int32_t a, int32_t b, Long64* out);
int32_t scaledQuotient(int32_t a, int32_t b, int scale);
int32_t fixRatio(int16_t numerator, int16_t denominator);
uint32_t squareRoot64(uint64_t n);
int32_t longHypot(int32_t a, int32_t b);
} // namespace wide

namespace narrow {
int32_t fix2Frac(int32_t x);
int32_t frac2Fix(int32_t x);
double toDouble(int32_t value, int scale);
int32_t fromDouble(double d, int scale);
Long64 toLong64(double d);
void longMul(int32_t a, int32_t b, Long64* out);
int32_t scaledQuotient(int32_t a, int32_t b, int scale);
int32_t fixRatio(int16_t numerator, int16_t denominator);
uint32_t squareRoot64(words::QuadWord n);
int32_t longHypot(int32_t a, int32_t b);
} // namespace narrow

// The exact root of a radicand below 2^62, on the selected path.
uint32_t squareRoot64(words::QuadWord n);

inline int32_t fracDiv(int32_t a, int32_t b) {
    return wideArithmetic() ? wide::scaledQuotient(a, b, SCALE_FRACT)
                            : narrow::scaledQuotient(a, b, SCALE_FRACT);
}

} // namespace fixmath
