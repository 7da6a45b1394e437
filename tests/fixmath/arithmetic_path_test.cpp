// The choice of path as the library holds it: the path handed in decides every two-path routine,
// and a library never told takes the wide path. (The module's start-up hands it in from the
// platform's processor test: tests/protocol.)
#include "fixmath_test_support.h"

namespace fixmath::testing {
namespace {

class PathFlag : public ::testing::Test {
  protected:
    void TearDown() override { setArithmeticPath(ARITHMETIC_PATH_UNKNOWN); }
};

// FIXMUL's one overflow case tells the paths apart: the narrow path's product is 0.
constexpr int32_t OVERFLOW_A = 0x01000000;
constexpr int32_t OVERFLOW_B = int32_t(0xFF000000);

TEST_F(PathFlag, EachPathAsHandedIn) {
    const struct {
        const char* name;
        int16_t path;
        int32_t product;
    } cases[] = {
        {"never told", ARITHMETIC_PATH_UNKNOWN, int32_t(0x80000000)},
        {"wide", ARITHMETIC_PATH_WIDE, int32_t(0x80000000)},
        {"narrow", ARITHMETIC_PATH_NARROW, 0},
    };
    for (const auto& c : cases) {
        setArithmeticPath(c.path);
        EXPECT_EQ(FIXMUL(OVERFLOW_A, OVERFLOW_B), c.product) << c.name;
        EXPECT_EQ(fixMul(OVERFLOW_A, OVERFLOW_B), c.product) << c.name << " (inline)";
        EXPECT_EQ(arithmeticPath.load(), c.path) << c.name << ": a routine never changes it";
    }
}

} // namespace
} // namespace fixmath::testing
