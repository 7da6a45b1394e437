// The module's start-up and exit routine (protocol/library.cpp). The start-up makes the processor
// test and hands its path to the fixed-point library: an 80386 takes the wide path, WIN16_CPU=286
// the narrow one, for the exports the module runs.
#include "tests/protocol/test_host.h"

#include "win16/kernel/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zedova::testing {
namespace {

class StartupPath : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("WIN16_CPU"); }
};

TEST_F(StartupPath, ProcessorChoosesThePath) {
    // FIXMUL's one overflow case tells the paths apart: the narrow path's product is 0.
    const struct {
        const char* name;
        const char* cpu;
        int32_t product;
    } cases[] = {
        {"80386", nullptr, int32_t(0x80000000)},
        {"80286", "286", 0},
        {"80386 again at the next load", nullptr, int32_t(0x80000000)},
    };
    for (const auto& c : cases) {
        if (c.cpu != nullptr)
            setenv("WIN16_CPU", c.cpu, 1);
        else
            unsetenv("WIN16_CPU");
        TestHost host;
        auto fixmul = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(
            win16::GetProcAddress(host.instance, "FIXMUL"));
        ASSERT_NE(fixmul, nullptr);
        EXPECT_EQ(fixmul(0x01000000, int32_t(0xFF000000)), c.product) << c.name;
        EXPECT_EQ(fixmul(0x18000, 0x20000), 0x30000) << c.name;
    }
}

TEST(ExitRoutine, ReturnsOne) {
    TestHost host;
    auto wep =
        reinterpret_cast<int16_t (*)(int16_t)>(win16::GetProcAddress(host.instance, uint16_t(4)));
    EXPECT_EQ(wep(win16::WEP_FREE_DLL), 1);
}

} // namespace
} // namespace zedova::testing
