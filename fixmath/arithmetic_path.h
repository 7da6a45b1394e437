// The module-wide choice between the wide (80386) and the narrow (80286) arithmetic path.
#pragma once

#include <atomic>
#include <cstdint>

namespace fixmath {

constexpr int16_t ARITHMETIC_PATH_UNKNOWN = 0;
constexpr int16_t ARITHMETIC_PATH_WIDE = 1;
constexpr int16_t ARITHMETIC_PATH_NARROW = -1;

// The library's one word of state: 0 at load, then the path of the platform's processor test,
// made by the first routine that needs it and never changed afterwards. A relaxed atomic word:
// two first calls on two threads both store the same value, which is then no data race.
extern std::atomic<int16_t> arithmeticPath;

// Asks the platform's GetWinFlags and stores NARROW for an 80286, WIDE otherwise.
void selectArithmeticPath();

// Tests and benchmarks only: forces a path, or UNKNOWN to have the next routine select again.
// The module never calls it.
void setArithmeticPath(int16_t path);

// Read on entry by every two-path routine: the stored path, selected first if there is none.
inline bool wideArithmetic() {
    int16_t path = arithmeticPath.load(std::memory_order_relaxed);
    if (path == ARITHMETIC_PATH_UNKNOWN) [[unlikely]] {
        selectArithmeticPath();
        path = arithmeticPath.load(std::memory_order_relaxed);
    }
    return path > 0;
}

} // namespace fixmath
