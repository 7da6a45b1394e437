// The choice of path: 0 at load, selected from the platform's processor flags by the first
// routine that needs it, kept for the rest of the load. WIN16_CPU=286 makes the platform report
// an 80286.
#include "fixmath_test_support.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace fixmath::testing {
namespace {

// FIXMUL's overflowed products tell the paths apart: the narrow path gives 0 for them.
struct OverflowCase {
    int32_t a, b, wideProduct;
};
constexpr OverflowCase OVERFLOWS[] = {
    {0x01000000, int32_t(0xFF000000), int32_t(0x80000000)}, // 256 x -256
    {int32_t(0xC0000000), 0x40000000, int32_t(0x80000000)}, // -2^30 x 2^30
};

struct Processor {
    const char* name;
    const char* cpu; // WIN16_CPU, or none for the platform's default 80386
    int16_t path;
};
constexpr Processor PROCESSORS[] = {
    {"80386", nullptr, ARITHMETIC_PATH_WIDE},
    {"80286", "286", ARITHMETIC_PATH_NARROW},
};

void reportProcessor(const Processor& processor) {
    if (processor.cpu != nullptr)
        setenv("WIN16_CPU", processor.cpu, 1);
    else
        unsetenv("WIN16_CPU");
}

// Each test starts from a library that has not chosen yet, as at load.
class PathChoice : public ::testing::Test {
  protected:
    void SetUp() override { setArithmeticPath(ARITHMETIC_PATH_UNKNOWN); }
    void TearDown() override {
        unsetenv("WIN16_CPU");
        setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
    }
};

TEST_F(PathChoice, FirstOverflowedProductTakesTheProcessorsPath) {
    for (const Processor& processor : PROCESSORS) {
        for (const OverflowCase& c : OVERFLOWS) {
            setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
            reportProcessor(processor);
            const int32_t expected = processor.path > 0 ? c.wideProduct : 0;
            EXPECT_EQ(FIXMUL(c.a, c.b), expected) << processor.name << " FIXMUL" << hex(c.a);
            EXPECT_EQ(arithmeticPath.load(), processor.path) << processor.name;

            setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
            EXPECT_EQ(fixMul(c.a, c.b), expected) << processor.name << " inline " << hex(c.a);
            EXPECT_EQ(arithmeticPath.load(), processor.path) << processor.name << " inline";
        }
    }
}

TEST_F(PathChoice, ChosenOnceForTheLoad) {
    for (const Processor& first : PROCESSORS) {
        setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
        reportProcessor(first);
        const int32_t product = FIXMUL(OVERFLOWS[0].a, OVERFLOWS[0].b);
        for (const Processor& later : PROCESSORS) {
            reportProcessor(later);
            EXPECT_EQ(FIXMUL(OVERFLOWS[0].a, OVERFLOWS[0].b), product)
                << "chosen on the " << first.name << ", asked again on the " << later.name;
            EXPECT_EQ(arithmeticPath.load(), first.path);
        }
    }
}

// Every export that has two paths, or calls one that has, selects; the routines of one 16-bit
// path alone leave the flag as it is.
TEST_F(PathChoice, EachRoutineThatNeedsThePathSelectsIt) {
    Long64 out{};
    const struct {
        const char* name;
        bool selects;
        std::function<void()> call;
    } routines[] = {
        {"FIX2LONG", false, [] { FIX2LONG(0x00018000); }},
        {"LONG2FIX", false, [] { LONG2FIX(3); }},
        {"FIXROUND", false, [] { FIXROUND(0x00018000); }},
        {"SHORTMUL", false, [] { SHORTMUL(-3, 7); }},
        {"FIX2FRAC", true, [] { FIX2FRAC(0x00010000); }},
        {"FRAC2FIX", true, [] { FRAC2FIX(0x40000000); }},
        {"LONG2X", true, [] { LONG2X(-1); }},
        {"FIX2X", true, [] { FIX2X(0x00010000); }},
        {"FRAC2X", true, [] { FRAC2X(0x40000000); }},
        {"X2LONG", true, [] { X2LONG(-1.5); }},
        {"X2FIX", true, [] { X2FIX(1.0); }},
        {"X2FRAC", true, [] { X2FRAC(0.5); }},
        {"NUM2COMP", true, [&] { NUM2COMP(-1.5, &out); }},
        {"FIXMUL", true, [] { FIXMUL(0x00018000, 0x00020000); }},
        {"FRACMUL", true, [] { FRACMUL(0x40000000, 0x40000000); }},
        {"FIXDIV", true, [] { FIXDIV(0x00010000, 0x00030000); }},
        {"FRACDIV", true, [] { FRACDIV(1, 3); }},
        {"FIXRATIO", true, [] { FIXRATIO(1, 3); }},
        {"LONGMUL", true, [&] { LONGMUL(-1, 1, &out); }},
        {"LONGSQRT", true, [] { LONGSQRT(24); }},
        {"FIXSQRT", true, [] { FIXSQRT(0x00020000); }},
        {"FRACSQRT", true, [] { FRACSQRT(0x40000000); }},
        {"SHORTHYPOT", true, [] { SHORTHYPOT(3, 4); }},
        {"LONGHYPOT", true, [] { LONGHYPOT(-3, 4); }},
        {"FRACSIN", true, [] { FRACSIN(0x0000C910); }},
        {"FRACCOS", true, [] { FRACCOS(0x0000C910); }},
        {"FIXATAN2", true, [] { FIXATAN2(3, 4); }},
        {"inline fracMul", true, [] { fracMul(0x40000000, 0x40000000); }},
        {"inline shortHypot", true, [] { shortHypot(3, 4); }},
    };
    for (const Processor& processor : PROCESSORS) {
        reportProcessor(processor);
        for (const auto& routine : routines) {
            setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
            routine.call();
            EXPECT_EQ(arithmeticPath.load(), routine.selects ? processor.path : 0)
                << routine.name << " on the " << processor.name;
        }
    }
}

// A result settled by the range tests alone, zero or saturated, is the same on both paths and
// chooses none; one within the range chooses.
TEST_F(PathChoice, ConversionsFromDoubleSelectOnlyPastTheirRangeTests) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double NAN_VALUE = std::nan("");
    const struct {
        const char* name;
        int32_t (*convert)(double);
        double d;
        int32_t result;
        bool selects;
    } cases[] = {
        {"X2LONG", X2LONG, 0.0, 0, false},
        {"X2LONG", X2LONG, 0.75, 0, false},
        {"X2LONG", X2LONG, -1e10, int32_t(0x80000000), false},
        {"X2LONG", X2LONG, INF, 0x7FFFFFFF, false},
        {"X2LONG", X2LONG, 2147483648.0, 0x7FFFFFFF, false},
        {"X2LONG", X2LONG, -1.5, -1, true},
        {"X2FIX", X2FIX, std::ldexp(1.0, -17), 0, false},
        {"X2FIX", X2FIX, 32768.0, 0x7FFFFFFF, false},
        {"X2FIX", X2FIX, -32768.0, int32_t(0x80000000), false},
        {"X2FIX", X2FIX, NAN_VALUE, 0x7FFFFFFF, false},
        {"X2FIX", X2FIX, -1.5, int32_t(0xFFFE8000), true},
        {"X2FRAC", X2FRAC, 2.0, 0x7FFFFFFF, false},
        {"X2FRAC", X2FRAC, -2.0, int32_t(0x80000000), false},
        {"X2FRAC", X2FRAC, -INF, int32_t(0x80000000), false},
        {"X2FRAC", X2FRAC, std::ldexp(1.0, -31), 0, false},
        {"X2FRAC", X2FRAC, 1.0, 0x40000000, true},
    };
    for (const Processor& processor : PROCESSORS) {
        reportProcessor(processor);
        for (const auto& c : cases) {
            setArithmeticPath(ARITHMETIC_PATH_UNKNOWN);
            EXPECT_EQ(c.convert(c.d), c.result) << c.name << "(" << c.d << ")";
            EXPECT_EQ(arithmeticPath.load(), c.selects ? processor.path : 0)
                << c.name << "(" << c.d << ") on the " << processor.name;
        }
    }
}

// The module's own exports, called by a program that loaded it without the platform, so before
// its start-up ever ran. Each load happens in a child process: the module keeps its choice for as
// long as it stays loaded.
TEST(ModuleBeforeStartUp, ExportsTakeTheProcessorsPath) {
    using Product = int32_t (*)(int32_t, int32_t);
    using FromDouble = int32_t (*)(double);
    for (const Processor& processor : PROCESSORS) {
        const int32_t expected = processor.path > 0 ? OVERFLOWS[1].wideProduct : 0;
        EXPECT_EXIT(
            {
                reportProcessor(processor);
                void* module = dlopen(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", RTLD_NOW | RTLD_LOCAL);
                if (module == nullptr) {
                    std::fprintf(stderr, "dlopen: %s\n", dlerror());
                    std::_Exit(2);
                }
                auto fixmul = reinterpret_cast<Product>(dlsym(module, "FIXMUL"));
                auto x2fix = reinterpret_cast<FromDouble>(dlsym(module, "X2FIX"));
                if (fixmul == nullptr || x2fix == nullptr)
                    std::_Exit(3);
                // A saturated conversion first: it must not settle the path.
                unsetenv("WIN16_CPU");
                if (x2fix(1e9) != 0x7FFFFFFF)
                    std::_Exit(4);
                reportProcessor(processor);
                if (fixmul(OVERFLOWS[1].a, OVERFLOWS[1].b) != expected)
                    std::_Exit(5);
                // Chosen: another answer of the platform changes nothing.
                setenv("WIN16_CPU", processor.cpu == nullptr ? "286" : "386", 1);
                if (fixmul(OVERFLOWS[1].a, OVERFLOWS[1].b) != expected)
                    std::_Exit(6);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << processor.name;
    }
}

} // namespace
} // namespace fixmath::testing
