// Loading the test module: start-up, exports, resources, strings, unloading and load errors.
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace win16;

namespace {

// A new fixture object serves each test, so instance starts out zero and holds what this test's
// own LoadLibrary call returned. A test that loads more has to balance it itself, since TearDown
// gives back one use only.
class LoadedModule : public ::testing::Test {
  protected:
    // A failed load is a fatal failure here, and googletest then skips the test body, so the tests
    // may use instance without checking it.
    void SetUp() override {
        instance = LoadLibrary(KERNEL_TEST_MODULE);
        ASSERT_FALSE(loadFailed(instance)) << describeLoadError(instance, KERNEL_TEST_MODULE);
    }
    // This runs even after SetUp has failed. The instance then carries a load error code, which
    // must not go to FreeLibrary as if it were a module.
    void TearDown() override {
        if (!loadFailed(instance))
            FreeLibrary(instance);
    }
    // The cast is unchecked: F has to match the signature in test_module.cpp exactly. A name that
    // isn't exported gives a null pointer, so test the result before calling it.
    template <class F>
    F exported(const char* name) {
        return reinterpret_cast<F>(GetProcAddress(instance, name));
    }
    HINSTANCE instance{};
};

} // namespace

TEST_F(LoadedModule, StartupReceivesTheInstanceAndExportsResolve) {
    // Values below 32 are load error codes, so a real instance has to lie at or above that.
    EXPECT_GE(handleValue(instance), 32);
    auto startedAs = exported<uint16_t (*)()>("STARTEDAS");
    ASSERT_NE(startedAs, nullptr);
    // The module's start routine stored the instance it was handed, and STARTEDAS returns that
    // copy.
    EXPECT_EQ(startedAs(), handleValue(instance));
    ASSERT_NE(moduleImage(instance), nullptr);
    EXPECT_STREQ(moduleImage(instance)->moduleName, "KTEST");

    // By name and by ordinal the same routine; names are exact.
    auto add = exported<int16_t (*)(int16_t, int16_t)>("ADDSHORTS");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(GetProcAddress(instance, uint16_t(1)), GetProcAddress(instance, "ADDSHORTS"));
    // The module adds as int and narrows the sum: 0x7FFF + 1 is 32768, which becomes -32768 as
    // int16_t.
    EXPECT_EQ(add(0x7FFF, 1), int16_t(0x8000));
    // An ordinal is the number written in the export table, not a position: READLONG is the fifth
    // entry but has ordinal 7, and asking for 5 below finds nothing.
    EXPECT_EQ(GetProcAddress(instance, uint16_t(7)), GetProcAddress(instance, "READLONG"));
    EXPECT_EQ(GetProcAddress(instance, "addshorts"), nullptr);
    EXPECT_EQ(GetProcAddress(instance, "MISSING"), nullptr);
    EXPECT_EQ(GetProcAddress(instance, uint16_t(5)), nullptr);
    EXPECT_EQ(GetProcAddress(instance, uint16_t(0)), nullptr);
    EXPECT_EQ(GetProcAddress(HINSTANCE{0x7777}, "ADDSHORTS"), nullptr);
}

TEST_F(LoadedModule, ProtectionFaultCrossesTheModuleBoundary) {
    // The far pointer is mapped here and resolved inside the module, so both sides must share one
    // selector table. The exception type must also be the same on both sides, or the catch below
    // would not match.
    auto readLong = exported<int32_t (*)(FarPtr)>("READLONG");
    int32_t value = 0x12345678;
    const FarPtr mapped = mapHost(&value, sizeof value);
    EXPECT_EQ(readLong(mapped), 0x12345678);
    try {
        // A four-byte read at offset 2 needs bytes 2 to 5, but the mapping ends after byte 3.
        readLong(advanceFar(mapped, 2));
        ADD_FAILURE() << "no fault";
    } catch (const ProtectionFault& fault) {
        EXPECT_EQ(fault.pointer, advanceFar(mapped, 2));
        EXPECT_EQ(fault.bytes, 4u);
    }
    unmapHost(mapped);
}

TEST_F(LoadedModule, ResourcesByIdAndByNameIgnoringCase) {
    struct Case {
        const char* what;
        ResourceName name, type;
        std::vector<uint8_t> bytes;
    };
    // Name comes before type here, as in FindResource, while the module's resource table puts the
    // type first.
    const Case cases[] = {
        {"string type, integer name", 1, "Listing", {3, 0, 'A', 'B', 0, 0}},
        {"type in other case", 1, "LISTING", {3, 0, 'A', 'B', 0, 0}},
        {"integer type, string name", "sAmPlE", 300, {0xDE, 0xAD, 0x01}},
        {"a string table entry", 100, RT_STRING, {'T', 'e', 's', 't'}},
    };
    const uint32_t before = liveBlockCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HRSRC found = FindResource(instance, c.name, c.type);
        // A null handle ends the whole test, not just this case, as the steps after it need a real
        // resource.
        ASSERT_NE(found, HRSRC{});
        EXPECT_EQ(SizeofResource(instance, found), c.bytes.size());
        const HGLOBAL loaded = LoadResource(instance, found);
        const FarPtr bytes = LockResource(loaded);
        const std::byte* native = resolveFar(bytes, uint32_t(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(native),
                                       reinterpret_cast<const uint8_t*>(native) + c.bytes.size()),
                  c.bytes);
        // The block is exactly as long as the resource: six bytes of Listing resolve, seven fault.
        EXPECT_THROW(resolveFar(bytes, uint32_t(c.bytes.size() + 1)), ProtectionFault);
        GlobalUnlock(loaded);
        // False means the handle was accepted and one use dropped; true means there was nothing to
        // free, as for the null handle at the end of this test.
        EXPECT_FALSE(FreeResource(loaded));
    }
    EXPECT_EQ(liveBlockCount(), before);

    // An integer never matches a string, and a missing one is null.
    EXPECT_EQ(FindResource(instance, "1", "Listing"), HRSRC{});
    // 300 is the type of Sample and not its name, so the same two values in swapped places find
    // nothing.
    EXPECT_EQ(FindResource(instance, 300, "Sample"), HRSRC{});
    EXPECT_EQ(FindResource(instance, 2, "Listing"), HRSRC{});
    EXPECT_EQ(FindResource(instance, 1, "Listin"), HRSRC{});
    EXPECT_EQ(LoadResource(instance, HRSRC{}), HGLOBAL{});
    EXPECT_EQ(LoadResource(instance, HRSRC{99}), HGLOBAL{});
    EXPECT_TRUE(FreeResource(HGLOBAL{}));
}

TEST_F(LoadedModule, LoadedResourceIsSharedUntilLastFree) {
    const uint32_t before = liveBlockCount();
    const HRSRC found = FindResource(instance, 1, "Listing");
    const HGLOBAL first = LoadResource(instance, found);
    // The second load adds a use to the existing block and hands out the same handle, so the count
    // rises by one and not two. Two FreeResource calls are then needed before the block goes.
    EXPECT_EQ(LoadResource(instance, found), first);
    EXPECT_EQ(liveBlockCount(), before + 1);
    EXPECT_FALSE(FreeResource(first));
    // The lock taken here is not given back, and the last FreeResource removes the block all the
    // same.
    EXPECT_NO_THROW(resolveFar(LockResource(first), 6)); // one use left
    EXPECT_FALSE(FreeResource(first));
    EXPECT_EQ(liveBlockCount(), before);
    EXPECT_TRUE(FreeResource(first)); // already gone
}

TEST_F(LoadedModule, LoadingFailsCleanlyWhenMemoryRunsOut) {
    const uint32_t before = liveBlockCount();
    // The armed failure hits the next block allocation and is then used up. FindResource runs
    // first, as an argument, so this also relies on it allocating no block.
    failNthAllocation(1);
    EXPECT_EQ(LoadResource(instance, FindResource(instance, 1, "Listing")), HGLOBAL{});
    EXPECT_EQ(liveBlockCount(), before);
}

TEST_F(LoadedModule, LoadStringCopiesAndCuts) {
    struct Case {
        const char* what;
        uint16_t id;
        int size;
        int length;
        std::string text;
    };
    // The size counts the closing zero and the returned length does not: 11 characters need a size
    // of 12, and a size of 6 leaves five. The stored text has no zero of its own, so LoadString
    // has to add it. A missing string and an empty one give the same result.
    const Case cases[] = {
        {"whole, carriage return kept", 16008, 256, 11, "Hello\rworld"},
        {"exactly fits", 16008, 12, 11, "Hello\rworld"},
        {"cut to size - 1", 16008, 6, 5, "Hello"},
        {"room for the zero only", 16008, 1, 0, ""},
        {"empty string", 7, 16, 0, ""},
        {"no such string", 101, 16, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[300];
        // The filler shows both a missing closing zero and a write past the given size. The buffer
        // must stay longer than the largest size in the table, 256, because buffer[c.size] is read
        // below.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(instance, c.id, buffer, c.size), c.length) << c.what;
        EXPECT_EQ(std::string(buffer), c.text) << c.what;
        EXPECT_EQ(buffer[c.size], 'x') << c.what; // nothing past the buffer
    }
    char untouched = 'x';
    // With a size of 0 there is no room even for the closing zero, so nothing may be written.
    EXPECT_EQ(LoadString(instance, 100, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(LoadString(HINSTANCE{0x7777}, 100, &untouched, 1), 0);
}

TEST(Modules, FreeLibraryCallsWepOnceAtTheLastUse) {
    std::vector<int16_t> exitTypes;
    // The callable holds exitTypes by reference, so the vector has to outlive the last FreeLibrary
    // that can reach the listener.
    const FarPtr listener = makeFarProc(
        std::function<void(int16_t)>([&](int16_t exitType) { exitTypes.push_back(exitType); }));
    // Counted after the listener is made, so only what the module allocates can change the number.
    const uint32_t before = liveBlockCount();

    const HINSTANCE instance = LoadLibrary(KERNEL_TEST_MODULE);
    ASSERT_FALSE(loadFailed(instance));
    EXPECT_EQ(LoadLibrary(KERNEL_TEST_MODULE), instance); // a second use, no second start-up
    reinterpret_cast<void (*)(FarPtr)>(GetProcAddress(instance, "SETUNLOADLISTENER"))(listener);
    LoadResource(instance, FindResource(instance, "Sample", 300)); // left loaded on purpose

    // Two loads mean two uses: this call only drops the count, and the module stays usable with
    // its WEP not yet called.
    FreeLibrary(instance);
    EXPECT_TRUE(exitTypes.empty());
    EXPECT_NE(moduleImage(instance), nullptr);
    FreeLibrary(instance);
    // WEP passes its argument on to the listener, so the vector shows both that it ran once and
    // with which exit type.
    EXPECT_EQ(exitTypes, std::vector<int16_t>{WEP_FREE_DLL});
    EXPECT_EQ(moduleImage(instance), nullptr);
    EXPECT_EQ(GetProcAddress(instance, "ADDSHORTS"), nullptr);
    EXPECT_EQ(liveBlockCount(), before); // the resource went with the module
    FreeLibrary(instance);               // a stale handle is ignored
    EXPECT_EQ(exitTypes.size(), 1u);
    freeFarProc(listener);
}

TEST(Modules, LoadErrors) {
    const std::string notElf = std::string(ZEDOVA_BUILD_DIR) + "/tests/kernel_not_elf.so";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadLibrary opens the file.
    std::ofstream(notElf) << "not a shared object\n";
    struct Case {
        const char* what;
        std::string path;
        uint16_t code;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", std::string(ZEDOVA_BUILD_DIR) + "/tests/no_such_module.so",
         LOAD_FILE_NOT_FOUND, "file not found"},
        {"empty path", "", LOAD_FILE_NOT_FOUND, "file not found"},
        {"not a shared object", notElf, LOAD_NOT_A_MODULE, "not a module"},
        {"shared object without an image", KERNEL_TEST_PLAIN, LOAD_NOT_A_MODULE,
         "not a module (no WIN16_MODULE_IMAGE)"},
    };
    for (const Case& c : cases) {
        const HINSTANCE result = LoadLibrary(c.path.c_str());
        EXPECT_TRUE(loadFailed(result)) << c.what;
        EXPECT_EQ(handleValue(result), c.code) << c.what;
        const std::string text = describeLoadError(result, c.path.c_str());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. For the empty path the prefix is just the colon and space.
        EXPECT_EQ(text.rfind(c.path + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    EXPECT_EQ(handleValue(LoadLibrary(nullptr)), LOAD_FILE_NOT_FOUND);
}

TEST(Modules, RefusingStartupFailsTheLoad) {
    setenv("KERNEL_TEST_MODULE_REFUSE", "1", 1);
    const HINSTANCE result = LoadLibrary(KERNEL_TEST_MODULE);
    // The variable is process-wide and read at start-up, so it is cleared before any check can end
    // the test and leave later loads refused.
    unsetenv("KERNEL_TEST_MODULE_REFUSE");
    EXPECT_EQ(handleValue(result), LOAD_STARTUP_FAILED);
    EXPECT_NE(describeLoadError(result, "m.so").find("start-up failed"), std::string::npos);
    // Nothing of the failed load is left: loading again starts afresh.
    const HINSTANCE instance = LoadLibrary(KERNEL_TEST_MODULE);
    ASSERT_FALSE(loadFailed(instance));
    EXPECT_NE(instance, result);
    FreeLibrary(instance);
}

TEST(Modules, BareNameIsLookedForInTheCurrentDirectory) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(ZEDOVA_BUILD_DIR "/tests"), 0);
    // The working directory belongs to the whole process, so both loads run first and their
    // results are checked only after it is restored.
    const HINSTANCE instance = LoadLibrary("kernel_test_module.so");
    const HINSTANCE plain = LoadLibrary("kernel_test_plain.so");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(loadFailed(instance)) << describeLoadError(instance, "kernel_test_module.so");
    // This code, and not LOAD_FILE_NOT_FOUND, shows that the plain library was found too and
    // refused for its content.
    EXPECT_EQ(handleValue(plain), LOAD_NOT_A_MODULE);
    FreeLibrary(instance);
}
