// The module-wide choice between the wide (80386) and the narrow (80286) arithmetic path.
#pragma once

#include <atomic>
#include <cstdint>

namespace fixmath {

constexpr int16_t ARITHMETIC_PATH_UNKNOWN = 0;
constexpr int16_t ARITHMETIC_PATH_WIDE = 1;
constexpr int16_t ARITHMETIC_PATH_NARROW = -1;

// 0 at load; set once by selectArithmeticPath. Every first caller stores the same value, so a
// relaxed atomic word is all the sharing needs.
extern std::atomic<int16_t> arithmeticPath;

// Asks the platform for the processor and stores 1 (80386 or later) or -1 (80286).
void selectArithmeticPath();

// True for the wide path; selects the path on first use.
inline bool wideArithmetic() {
    int16_t path = arithmeticPath.load(std::memory_order_relaxed);
    if (path == ARITHMETIC_PATH_UNKNOWN) [[unlikely]] {
        selectArithmeticPath();
        path = arithmeticPath.load(std::memory_order_relaxed);
    }
    return path > 0;
}

// Forces the flag (ARITHMETIC_PATH_WIDE, ARITHMETIC_PATH_NARROW, or UNKNOWN to select again), so
// that tests and benchmarks can run both paths in one process.
void setArithmeticPathForTesting(int16_t path);

} // namespace fixmath
