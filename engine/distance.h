// The distance index of a point: the exact hypotenuse of two 32-bit offsets, inline.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// floor(sqrt(a^2 + b^2)) for |a|, |b| below 2^24. Equal to SHORTHYPOT wherever both fit 16 bits,
// and still exact beyond: the radicand is below 2^49, so it converts to a double exactly, and
// a correctly rounded root of an integer below 2^50 never reaches the next integer.
inline int32_t distanceIndex(int32_t a, int32_t b) {
    const int64_t radicand = int64_t(a) * a + int64_t(b) * b;
    return int32_t(std::sqrt(double(radicand)));
}

} // namespace engine
