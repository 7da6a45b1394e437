// The module-wide choice between the wide (80386) and the narrow (80286) arithmetic path.
#pragma once

#include <atomic>
#include <cstdint>

namespace fixmath {

constexpr int16_t ARITHMETIC_PATH_UNKNOWN = 0;
constexpr int16_t ARITHMETIC_PATH_WIDE = 1;
constexpr int16_t ARITHMETIC_PATH_NARROW = -1;

// The library's one word of state: 0 at load, then the path the module's start-up hands in from
// the platform's processor test. A relaxed atomic word, so that a second load storing the same
// value while another thread computes is no data race.
extern std::atomic<int16_t> arithmeticPath;

// Stores the path: the module's start-up hands in the processor's, tests and benchmarks force
// either (or UNKNOWN) to run both paths in one process.
void setArithmeticPath(int16_t path);

// True for the wide path. A library never told (its own tests and benchmarks) runs on the
// machine that runs it, which has 32-bit arithmetic.
inline bool wideArithmetic() {
    return arithmeticPath.load(std::memory_order_relaxed) >= 0;
}

} // namespace fixmath
