// Shared helpers of the fixed-point tests: both paths as a test parameter, hex printing, and the
// operand generator (boundary values plus seeded pseudo-random ones).
#pragma once

#include "fixmath/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace fixmath::testing {

// Random cases per routine; fewer under the sanitizers, whose run is many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int RANDOM_CASES = 1 << 18;
#else
constexpr int RANDOM_CASES = 1 << 21;
#endif

inline std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}
inline std::string hex(int32_t value) {
    return hex(uint64_t(uint32_t(value)));
}
inline std::string hex(uint32_t value) {
    return hex(uint64_t(value));
}
inline std::string hex(int16_t value) {
    return hex(uint64_t(uint16_t(value)));
}

inline const char* pathName(int16_t path) {
    return path > 0 ? "wide" : "narrow";
}

// A test run once with the wide and once with the narrow path forced.
class BothPaths : public ::testing::TestWithParam<int16_t> {
  protected:
    void SetUp() override { setArithmeticPath(GetParam()); }
    void TearDown() override { setArithmeticPath(ARITHMETIC_PATH_UNKNOWN); }
    bool wide() const { return GetParam() > 0; }
};

#define FIXMATH_BOTH_PATHS(suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                         \
                             ::testing::Values(ARITHMETIC_PATH_WIDE, ARITHMETIC_PATH_NARROW),      \
                             [](const ::testing::TestParamInfo<int16_t>& info) {                   \
                                 return std::string(pathName(info.param));                         \
                             })

// 0, +-1, the extremes, and every power of two with its neighbours, as 32-bit values.
inline std::vector<int32_t> boundaryValues() {
    std::vector<int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int bit = 1; bit < 32; ++bit) {
        uint32_t power = uint32_t(1) << bit;
        for (uint32_t v : {power - 1, power, power + 1})
            values.push_back(int32_t(v));
        for (uint32_t v : {power - 1, power, power + 1})
            values.push_back(int32_t(0u - v));
    }
    return values;
}

inline std::vector<int16_t> boundaryShorts() {
    std::vector<int16_t> values;
    for (int32_t v : boundaryValues())
        if (v >= INT16_MIN && v <= INT16_MAX)
            values.push_back(int16_t(v));
    return values;
}

// Seeded operands of every size: random bits shifted right by a random amount, random sign.
class Operands {
  public:
    explicit Operands(uint64_t seed) : generator_(seed) {}
    int32_t next() {
        uint64_t bits = generator_();
        return int32_t(uint32_t(bits) >> (bits >> 59));
    }
    int32_t nextSigned() {
        int32_t value = next();
        return (generator_() & 1) != 0 ? int32_t(0u - uint32_t(value)) : value;
    }
    int16_t nextShort() {
        uint64_t bits = generator_();
        int16_t value = int16_t(uint16_t(bits) >> ((bits >> 60) & 15));
        return (bits >> 59 & 1) != 0 ? int16_t(-value) : value;
    }
    uint64_t nextBits() { return generator_(); }

  private:
    std::mt19937_64 generator_;
};

// Stops a comparison loop after a handful of reported mismatches.
struct FailureBudget {
    int left = 10;
    bool spend() { return --left >= 0; }
    bool exhausted() const { return left < 0; }
};

} // namespace fixmath::testing
