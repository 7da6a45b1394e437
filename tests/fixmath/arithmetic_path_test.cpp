// The choice of path: made from the platform's processor flags at the first routine that needs
// it, never by a one-path routine or a conversion settled by its range tests.
#include "fixmath_test_support.h"

#include <cstdlib>

namespace fixmath::testing {
namespace {

class PathSelection : public ::testing::Test {
  protected:
    void SetUp() override { setArithmeticPathForTesting(ARITHMETIC_PATH_UNKNOWN); }
    void TearDown() override {
        unsetenv("WIN16_CPU");
        setArithmeticPathForTesting(ARITHMETIC_PATH_UNKNOWN);
    }
    static int16_t path() { return arithmeticPath.load(); }
};

TEST_F(PathSelection, An80386TakesTheWidePath) {
    unsetenv("WIN16_CPU");
    EXPECT_EQ(FIXMUL(0x00018000, 0x00018000), 0x00024000);
    EXPECT_EQ(path(), ARITHMETIC_PATH_WIDE);
}

TEST_F(PathSelection, An80286TakesTheNarrowPath) {
    setenv("WIN16_CPU", "286", 1);
    EXPECT_EQ(FIXMUL(0x01000000, int32_t(0xFF000000)), 0) << "the narrow path's overflowed product";
    EXPECT_EQ(path(), ARITHMETIC_PATH_NARROW);
}

TEST_F(PathSelection, OnlyRoutinesWithWideWorkSelect) {
    setenv("WIN16_CPU", "286", 1);
    EXPECT_EQ(FIX2LONG(0x00018000), 1);
    EXPECT_EQ(FIXROUND(0x00018000), 2);
    EXPECT_EQ(SHORTMUL(3, 4), 12);
    EXPECT_EQ(X2FIX(0.0), 0);
    EXPECT_EQ(X2FIX(1e300), INT32_MAX);
    EXPECT_EQ(path(), ARITHMETIC_PATH_UNKNOWN);
    EXPECT_EQ(X2FIX(1.0), 0x00010000);
    EXPECT_EQ(path(), ARITHMETIC_PATH_NARROW);
}

} // namespace
} // namespace fixmath::testing
