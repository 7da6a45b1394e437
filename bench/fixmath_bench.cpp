// Cost per call of the per-pixel and table-building fixed-point routines on each path, beside a
// double square root and a plain 64-bit multiply.
#include "fixmath/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace fixmath;

// Measures fixed-point routines by running each over the same 1024 prepared operand pairs per
// iteration and dividing the time by the number of calls. The arithmetic path is a process-wide
// setting: runPairs and runShortPairs set it before their loop, and reportPerCall puts it back to
// unknown afterwards, so a benchmark that sets a path must end in reportPerCall. The bit loop and
// the two yardsticks choose no path and share only the operands and the reporting.
constexpr int OPERANDS = 1024;

struct Operands {
    std::vector<int32_t> a, b;
    std::vector<int16_t> shortA, shortB;
    std::vector<double> doubles;
};

// Seeded operands of the filter's sizes: coordinates and factors of a few thousand, angles and
// distances up to a turn.
const Operands& operands() {
    // Built once, on the first call, and shared by the benchmarks from then on. The callers fetch
    // it before their timed loop, so the generation is not measured.
    static const Operands values = [] {
        Operands o;
        std::mt19937 generator(7);
        std::uniform_int_distribution<int32_t> fixed(-0x40000000, 0x3FFFFFFF);
        std::uniform_int_distribution<int32_t> small(-2048, 2047);
        for (int i = 0; i < OPERANDS; ++i) {
            // The shifts vary the operands' magnitude: a goes down to about 2^15 and b to about
            // 2^18. As 16 and 13 have no common factor, a pair of shifts comes back only after 208
            // operands.
            o.a.push_back(fixed(generator) >> (i % 16));
            o.b.push_back(fixed(generator) >> (i % 13));
            o.shortA.push_back(int16_t(small(generator)));
            o.shortB.push_back(int16_t(small(generator)));
            // The sum of two squares is what a hypotenuse takes the root of. It is at most 2 *
            // 2048 * 2048 = 8,388,608, a whole number that a double holds exactly.
            o.doubles.push_back(double(o.shortA[i]) * o.shortA[i] +
                                double(o.shortB[i]) * o.shortB[i]);
        }
        return o;
    }();
    return values;
}

void reportPerCall(benchmark::State& state) {
    // Rate and invert together give elapsed time over calls: 1000 iterations in 2 ms are 1,024,000
    // calls, or about 1.95 ns each.
    state.counters["ns/call"] =
        benchmark::Counter(double(state.iterations()) * OPERANDS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
}

// Routine is a template parameter so that a lambda's body can be inlined into the loop, while an
// exported function arrives as a pointer. This is what separates the _inline cases from the
// _export ones.
template <class Routine>
void runPairs(benchmark::State& state, int16_t path, Routine routine) {
    setArithmeticPath(path);
    const Operands& o = operands();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i < OPERANDS; ++i)
            sum += routine(o.a[i], o.b[i]);
        // Keeps the results in use; without it the compiler could remove calls whose bodies it can
        // see.
        benchmark::DoNotOptimize(sum);
    }
    reportPerCall(state);
}

template <class Routine>
void runShortPairs(benchmark::State& state, int16_t path, Routine routine) {
    setArithmeticPath(path);
    const Operands& o = operands();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i < OPERANDS; ++i)
            sum += routine(o.shortA[i], o.shortB[i]);
        benchmark::DoNotOptimize(sum);
    }
    reportPerCall(state);
}

void FIXMUL_export(benchmark::State& s, int16_t path) {
    runPairs(s, path, FIXMUL);
}
void FIXMUL_inline(benchmark::State& s, int16_t path) {
    runPairs(s, path, [](int32_t a, int32_t b) { return fixMul(a, b); });
}
void FRACMUL_export(benchmark::State& s, int16_t path) {
    runPairs(s, path, FRACMUL);
}
void FRACMUL_inline(benchmark::State& s, int16_t path) {
    runPairs(s, path, [](int32_t a, int32_t b) { return fracMul(a, b); });
}
void FIXDIV_export(benchmark::State& s, int16_t path) {
    runPairs(s, path, FIXDIV);
}
void SHORTHYPOT_export(benchmark::State& s, int16_t path) {
    runShortPairs(s, path, SHORTHYPOT);
}
void SHORTHYPOT_inline(benchmark::State& s, int16_t path) {
    runShortPairs(s, path, [](int16_t a, int16_t b) { return shortHypot(a, b); });
}
void FRACSIN_export(benchmark::State& s, int16_t path) {
    // The second operand is ignored. The shift limits the argument to -2^20 up to 2^20 - 1, which
    // in 16.16 is from -16 to just under 16.
    runPairs(s, path, [](int32_t a, int32_t) { return FRACSIN(a >> 10); });
}
void FIXATAN2_export(benchmark::State& s, int16_t path) {
    runPairs(s, path, FIXATAN2);
}

// The bit loop SHORTHYPOT's wide path replaces, for comparison.
void squareRoot64_bitLoop(benchmark::State& state) {
    const Operands& o = operands();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < OPERANDS; ++i)
            sum += wide::squareRoot64(uint64_t(o.doubles[i]));
        benchmark::DoNotOptimize(sum);
    }
    reportPerCall(state);
}

void yardstick_sqrt_double(benchmark::State& state) {
    const Operands& o = operands();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < OPERANDS; ++i)
            sum += std::sqrt(o.doubles[i]);
        benchmark::DoNotOptimize(sum);
    }
    reportPerCall(state);
}

void yardstick_multiply_64(benchmark::State& state) {
    const Operands& o = operands();
    for (auto _ : state) {
        int64_t sum = 0;
        // Widening one factor before the multiplication makes the product 64 bits wide; two 32-bit
        // factors would overflow.
        for (int i = 0; i < OPERANDS; ++i)
            sum += int64_t(o.a[i]) * o.b[i];
        benchmark::DoNotOptimize(sum);
    }
    reportPerCall(state);
}

} // namespace

// Registers a routine twice, as routine/wide and routine/narrow, with the path passed as the extra
// argument after the state. The last statement has no semicolon because the line using the macro
// supplies it.
#define BOTH_PATHS(routine)                                                                        \
    BENCHMARK_CAPTURE(routine, wide, ARITHMETIC_PATH_WIDE);                                        \
    BENCHMARK_CAPTURE(routine, narrow, ARITHMETIC_PATH_NARROW)

BOTH_PATHS(FIXMUL_export);
BOTH_PATHS(FIXMUL_inline);
BOTH_PATHS(FRACMUL_export);
BOTH_PATHS(FRACMUL_inline);
BOTH_PATHS(FIXDIV_export);
BOTH_PATHS(SHORTHYPOT_export);
BOTH_PATHS(SHORTHYPOT_inline);
BOTH_PATHS(FRACSIN_export);
BOTH_PATHS(FIXATAN2_export);
BENCHMARK(squareRoot64_bitLoop);
BENCHMARK(yardstick_sqrt_double);
BENCHMARK(yardstick_multiply_64);
