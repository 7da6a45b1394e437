// The module's exported fixed-point library: 16.16 Fixed and 2.30 Fract numbers, with a wide
// (80386) and a narrow (80286) arithmetic path chosen once by the processor test.
#pragma once

#include "fixmath/export.h"

#include <cstdint>

// A signed 64-bit integer as the library writes it: the high half first.
struct Long64 {
    int32_t high; // bits 63..32
    uint32_t low; // bits 31..0
};
static_assert(sizeof(Long64) == 8);

// Conversions and rounding.
ZEDOVA_EXPORT int32_t FIX2LONG(int32_t x);
ZEDOVA_EXPORT int32_t LONG2FIX(int32_t n);
ZEDOVA_EXPORT int32_t FIX2FRAC(int32_t x);
ZEDOVA_EXPORT int32_t FRAC2FIX(int32_t x);
ZEDOVA_EXPORT int16_t FIXROUND(int32_t x);
ZEDOVA_EXPORT double LONG2X(int32_t n);
ZEDOVA_EXPORT double FIX2X(int32_t x);
ZEDOVA_EXPORT double FRAC2X(int32_t x);
ZEDOVA_EXPORT int32_t X2LONG(double d);
ZEDOVA_EXPORT int32_t X2FIX(double d);
ZEDOVA_EXPORT int32_t X2FRAC(double d);
ZEDOVA_EXPORT Long64* NUM2COMP(double d, Long64* out);

// Products and quotients.
ZEDOVA_EXPORT int32_t FIXMUL(int32_t a, int32_t b);
ZEDOVA_EXPORT int32_t FRACMUL(int32_t a, int32_t b);
ZEDOVA_EXPORT int32_t FIXDIV(int32_t a, int32_t b);
ZEDOVA_EXPORT int32_t FRACDIV(int32_t a, int32_t b);
ZEDOVA_EXPORT int32_t FIXRATIO(int16_t numerator, int16_t denominator);
ZEDOVA_EXPORT int32_t SHORTMUL(int16_t a, int16_t b);
ZEDOVA_EXPORT void LONGMUL(int32_t a, int32_t b, Long64* out);

// Roots, distances and angles.
ZEDOVA_EXPORT int32_t LONGSQRT(int32_t x);
ZEDOVA_EXPORT int32_t FIXSQRT(int32_t x);
ZEDOVA_EXPORT int32_t FRACSQRT(int32_t x);
ZEDOVA_EXPORT int32_t SHORTHYPOT(int16_t a, int16_t b);
ZEDOVA_EXPORT int32_t LONGHYPOT(int32_t a, int32_t b);
ZEDOVA_EXPORT int32_t FRACSIN(int32_t angle);
ZEDOVA_EXPORT int32_t FRACCOS(int32_t angle);
ZEDOVA_EXPORT int32_t FIXATAN2(int32_t x, int32_t y);
