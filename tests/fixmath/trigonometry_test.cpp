// Sine, cosine and arc tangent against their error bounds, on both paths.
#include "fixmath_test_support.h"

#include "fixmath/angles.h"

#include <cmath>

namespace fixmath::testing {
namespace {

class Trigonometry : public BothPaths {};
FIXMATH_BOTH_PATHS(Trigonometry);

constexpr long double PI = 3.141592653589793238462643383279502884L;
constexpr int32_t LIBRARY_PI = 205888;
constexpr int32_t LIBRARY_TURN = 2 * LIBRARY_PI;

// Bounds in units of the result's last place: 2^-30 for sine and cosine, 2^-16 for the angle.
constexpr long double SINE_BOUND = 2.3L;
constexpr long double ARC_TANGENT_BOUND = 1.001L;

// The reduction is exact, so the expected value comes from the angle taken modulo a full turn.
long double trueSine(int32_t angle, bool cosine) {
    long double reduced = (long double)(int64_t(angle) % LIBRARY_TURN) * PI / LIBRARY_PI;
    return (cosine ? std::cos(reduced) : std::sin(reduced)) * 1073741824.0L;
}

TEST_P(Trigonometry, SineAndCosineWithinBound) {
    FailureBudget budget;
    long double worst = 0;
    auto check = [&](int32_t angle) {
        for (bool cosine : {false, true}) {
            int32_t result = cosine ? FRACCOS(angle) : FRACSIN(angle);
            long double error = std::fabs(result - trueSine(angle, cosine));
            worst = std::max(worst, error);
            if (error > SINE_BOUND && budget.spend())
                ADD_FAILURE() << (cosine ? "FRACCOS(" : "FRACSIN(") << hex(angle) << ") gives "
                              << hex(result) << ", off by " << double(error);
        }
    };
    // Two turns either way in prime steps, then angles from the whole 32-bit range.
    for (int32_t angle = -2 * LIBRARY_TURN; angle <= 2 * LIBRARY_TURN; angle += 7)
        check(angle);
    Operands operands(31);
    for (int i = 0; i < RANDOM_CASES / 32; ++i)
        check(operands.nextSigned());
    for (int32_t angle : boundaryValues())
        check(angle);
    EXPECT_GT(worst, 0.5L) << "the sweep reaches the polynomial's error";
}

// Where the octant choice flips (every multiple of pi/4, either side), the bound still holds.
TEST_P(Trigonometry, OctantSeamsWithinBound) {
    for (int octant = 1; octant <= 16; ++octant) {
        int32_t seam = octant * int32_t(ANGLE_QUARTER_PI);
        for (int32_t angle : {seam - 1, seam, seam + 1, -seam})
            EXPECT_LE(std::fabs(FRACSIN(angle) - trueSine(angle, false)), SINE_BOUND)
                << "FRACSIN(" << hex(angle) << ")";
    }
}

TEST_P(Trigonometry, ArcTangentWithinBound) {
    FailureBudget budget;
    auto check = [&](int32_t x, int32_t y) {
        if (x == 0 && y == 0)
            return;
        int32_t result = FIXATAN2(x, y);
        long double expected = std::atan2((long double)y, (long double)x) * LIBRARY_PI / PI;
        long double error = std::fabs(result - expected);
        if (error > ARC_TANGENT_BOUND && budget.spend())
            ADD_FAILURE() << "FIXATAN2(" << hex(x) << ", " << hex(y) << ") gives " << hex(result)
                          << ", off by " << double(error);
    };
    for (int x = -40; x <= 40; ++x)
        for (int y = -40; y <= 40; ++y)
            check(x, y);
    std::vector<int32_t> boundary = boundaryValues();
    for (int32_t x : boundary)
        for (int32_t y : boundary)
            check(x, y);
    Operands operands(32);
    for (int i = 0; i < RANDOM_CASES / 16; ++i)
        check(operands.nextSigned(), operands.nextSigned());
}

} // namespace
} // namespace fixmath::testing
