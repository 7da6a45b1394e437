// The module's start-up and exit routine (protocol/library.cpp), and the path a loaded module's
// exports take: an 80386 the wide path, WIN16_CPU=286 the narrow one, chosen afresh at each load,
// and the unload that makes each load start from fresh data.
#include "tests/protocol/test_host.h"

#include "win16/kernel/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace zedova::testing {
namespace {

constexpr const char* modulePath = ZEDOVA_BUILD_DIR "/ZIZODAD7.so";

// Whether the module's shared object is in the process (without loading it).
bool moduleMapped() {
    void* library = dlopen(modulePath, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    dlclose(library);
    return true;
}

// One process, one load after another: the last FreeLibrary takes the module's data with it, so
// each load chooses its path afresh. The order goes both ways, so a choice kept from the load
// before fails either way.
TEST(StartupPath, ProcessorChoosesThePathAtEachLoad) {
    // FIXMUL's one overflow case tells the paths apart: the narrow path's product is 0.
    const struct {
        const char* name;
        const char* cpu;
        int32_t product;
    } cases[] = {
        {"80386", nullptr, int32_t(0x80000000)},
        {"80286", "286", 0},
        {"80386 again", nullptr, int32_t(0x80000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cpu != nullptr)
            setenv("WIN16_CPU", c.cpu, 1);
        else
            unsetenv("WIN16_CPU");
        {
            TestHost host;
            auto fixmul = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(
                win16::GetProcAddress(host.instance, "FIXMUL"));
            ASSERT_NE(fixmul, nullptr);
            EXPECT_EQ(fixmul(0x01000000, int32_t(0xFF000000)), c.product);
            EXPECT_EQ(fixmul(0x18000, 0x20000), 0x30000);
        }
        EXPECT_FALSE(moduleMapped());
    }
    unsetenv("WIN16_CPU");
}

// The module's object leaves the process with its last use, and only then.
TEST(ModuleUnload, LastFreeLibraryUnmapsTheModule) {
    ASSERT_FALSE(moduleMapped());
    const win16::HINSTANCE first = win16::LoadLibrary(modulePath);
    ASSERT_FALSE(win16::loadFailed(first)) << win16::describeLoadError(first, modulePath);
    const win16::HINSTANCE second = win16::LoadLibrary(modulePath);
    EXPECT_EQ(second, first); // one module, two uses
    EXPECT_TRUE(moduleMapped());
    win16::FreeLibrary(second);
    EXPECT_TRUE(moduleMapped()) << "freed while a use remained";
    win16::FreeLibrary(first);
    EXPECT_FALSE(moduleMapped()) << "kept after its last use: a next load would see its data";
}

TEST(ExitRoutine, ReturnsOne) {
    TestHost host;
    auto wep =
        reinterpret_cast<int16_t (*)(int16_t)>(win16::GetProcAddress(host.instance, uint16_t(4)));
    EXPECT_EQ(wep(win16::WEP_FREE_DLL), 1);
}

} // namespace
} // namespace zedova::testing
