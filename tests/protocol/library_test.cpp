// The module's start-up and exit routine (protocol/library.cpp), and the path a loaded module's
// exports take: an 80386 the wide path, WIN16_CPU=286 the narrow one, chosen afresh at each load.
#include "tests/protocol/test_host.h"

#include "win16/kernel/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zedova::testing {
namespace {

// Each load in a child process of its own: the module stays mapped after FreeLibrary (the C++
// run-time's unique symbols keep it), and its choice of path with it.
TEST(StartupPath, ProcessorChoosesThePath) {
    // FIXMUL's one overflow case tells the paths apart: the narrow path's product is 0.
    const struct {
        const char* name;
        const char* cpu;
        int32_t product;
    } cases[] = {
        {"80386", nullptr, int32_t(0x80000000)},
        {"80286", "286", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                if (c.cpu != nullptr)
                    setenv("WIN16_CPU", c.cpu, 1);
                else
                    unsetenv("WIN16_CPU");
                TestHost host;
                auto fixmul = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(
                    win16::GetProcAddress(host.instance, "FIXMUL"));
                if (fixmul == nullptr)
                    std::_Exit(2);
                if (fixmul(0x01000000, int32_t(0xFF000000)) != c.product)
                    std::_Exit(3);
                std::_Exit(fixmul(0x18000, 0x20000) == 0x30000 ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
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
