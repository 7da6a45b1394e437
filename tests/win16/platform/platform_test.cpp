// One platform object: resetting it, installing one, and the one run a process at a time.
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"
#include "win16/gdi/gdi.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"
#include "win16/kernel/processor.h"
#include "win16/platform.h"
#include "win16/user/clipboard.h"
#include "win16/user/input.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace win16;

namespace {

int32_t quietProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// The handles and counts of one pass over every layer, which leaves all it made behind.
std::vector<uint32_t> touchEveryLayer() {
    // The values are pushed in one fixed order, so two passes can be compared element by element.
    // Nothing made here is freed or destroyed, since a second pass has to find the first one's
    // leavings.
    std::vector<uint32_t> seen;
    seen.push_back(handleValue(GlobalAlloc(GMEM_MOVEABLE, 70000)));
    seen.push_back(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16)).raw);
    seen.push_back(makeFarProc([] { return int16_t(7); }).raw);
    seen.push_back(handleValue(CreateSolidBrush(0x00123456)));
    WNDCLASS windowClass;
    windowClass.windowProc = quietProcedure;
    windowClass.className = "PlatformTest";
    // Kept as 1 or 0, so that a class still registered from an earlier pass can show up as a
    // refused registration.
    seen.push_back(RegisterClass(&windowClass) ? 1 : 0);
    const HWND window = CreateWindow("PlatformTest", "one", WS_POPUP, 10, 10, 50, 40, HWND{}, 0,
                                     HINSTANCE{}, nullptr);
    seen.push_back(handleValue(window));
    seen.push_back(handleValue(GetDC(window)));
    MessageBeep(0);
    seen.push_back(uint32_t(beepCount()));
    // The size is read before the text is set: the pass records what it found, not what it wrote.
    // A second pass without a reset finds the 11 characters of "left behind".
    seen.push_back(uint32_t(clipboardText().size()));
    setClipboardText("left behind");
    // These counts come last so that they take in the blocks, contexts, objects and windows made
    // above.
    seen.push_back(liveBlockCount());
    seen.push_back(uint32_t(gdiCounts().contexts));
    seen.push_back(uint32_t(gdiCounts().objects));
    seen.push_back(uint32_t(liveWindows().size()));
    return seen;
}

// Installs a platform of the test's own for the test's length.
class OwnPlatform : public ::testing::Test {
  protected:
    // An empty string means the platform was installed; anything else is the reason for a refusal,
    // which ends the test before its body runs.
    void SetUp() override { ASSERT_EQ(installPlatform(&own), ""); }
    // Puts the process's own platform back while `own` still exists. The change is refused during
    // a run or with a module loaded, so a test has to end its runs and free its modules before it
    // returns.
    void TearDown() override { EXPECT_EQ(installPlatform(nullptr), ""); }
    Platform own;
};

TEST_F(OwnPlatform, ResetGivesTheHandlesOfAFreshPlatform) {
    const std::vector<uint32_t> fresh = touchEveryLayer();
    // A second pass on the same state sees what the first left: the trace tells states apart.
    EXPECT_NE(touchEveryLayer(), fresh);
    ASSERT_EQ(own.reset(), "");
    EXPECT_EQ(touchEveryLayer(), fresh);
}

// What a run or a host may leave set, each undone by a reset.
TEST_F(OwnPlatform, ResetUndoesWhatEachLayerKeeps) {
    // `set` disturbs one piece of state and `fresh` probes it. A probe may disturb the state too,
    // as the tick count's does, so the loop below resets between a probe and the next step.
    struct Setting {
        const char* name;
        std::function<void()> set;
        std::function<bool()> fresh;
    };
    // Static, so the lambdas below can use it without capturing a local.
    static int layersAsked = 0;
    const std::vector<Setting> settings = {
        {"the processor's thread count", [] { setProcessorThreads(6); },
         [] { return processorThreads() == 1; }},
        {"an allocation set to fail", [] { failNthAllocation(1); },
         [] {
             const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
             GlobalFree(block);
             return block != HGLOBAL{};
         }},
        {"a lock set to fail", [] { failNthLock(1); },
         [] {
             const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
             const bool locked = !GlobalLock(block).isNull();
             GlobalFree(block);
             return locked;
         }},
        {"the screen size", [] { setScreenSize(320, 200); },
         [] { return GetSystemMetrics(SM_CXSCREEN) == 640 && desktopSurface().width == 640; }},
        {"the layer source",
         [] {
             setLayerSource([] {
                 ++layersAsked;
                 return std::vector<ScreenLayer>{};
             });
         },
         [] {
             // The counter is not zeroed between probes, so the probe looks for a call made by
             // this one composition, not for a total of zero.
             const int before = layersAsked;
             composeShownScreen();
             return layersAsked == before;
         }},
        {"the input source's clock", [] { GetTickCount(), GetTickCount(); },
         [] { return GetTickCount() == 1; }},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        ASSERT_EQ(own.reset(), "");
        ASSERT_TRUE(setting.fresh()) << "not fresh to begin with";
        // The probe just made has used the state: reading the tick count moved it to 1. This reset
        // lets `set` start from fresh, so its two reads make the next probe the third read, which
        // is no longer 1.
        ASSERT_EQ(own.reset(), "");
        setting.set();
        // Without this check a setting that had no effect would pass the last expectation,
        // whatever the reset did.
        ASSERT_FALSE(setting.fresh()) << "the setting did not take";
        ASSERT_EQ(own.reset(), "");
        EXPECT_TRUE(setting.fresh());
    }
}

TEST(InstalledPlatform, IsApartFromTheProcessesOwnAndGoesWithItsHost) {
    // Taken before the host is installed, to be compared by address once the host has gone.
    Platform& processOwn = platform();
    const size_t processWindows = liveWindows().size();
    HWND made{};
    {
        Platform host;
        ASSERT_EQ(installPlatform(&host), "");
        EXPECT_EQ(&platform(), &host);
        WNDCLASS windowClass;
        windowClass.windowProc = quietProcedure;
        windowClass.className = "Apart";
        ASSERT_TRUE(RegisterClass(&windowClass));
        made = CreateWindow("Apart", "", WS_POPUP, 0, 0, 8, 8, HWND{}, 0, HINSTANCE{}, nullptr);
        ASSERT_TRUE(IsWindow(made));
        // Taking the host out does not clear it. Its window is unknown to the process's own tables
        // here, and is found again once the host is put back.
        ASSERT_EQ(installPlatform(nullptr), "");
        EXPECT_FALSE(IsWindow(made));
        EXPECT_EQ(liveWindows().size(), processWindows);
        ASSERT_EQ(installPlatform(&host), "");
        EXPECT_TRUE(IsWindow(made));
    } // an installed platform that goes is no longer used
    // No call put the process's own platform back: the host was destroyed while installed, and
    // that alone has to do it.
    EXPECT_EQ(&platform(), &processOwn);
    EXPECT_FALSE(IsWindow(made));
}

TEST_F(OwnPlatform, ARunHoldsOffASecondRunAResetAndAChangeOfPlatform) {
    // A witness for the refused reset below: its size still reads 8 only if the block has
    // survived.
    const HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 8);
    {
        const PlatformRun first;
        ASSERT_TRUE(first.held());
        EXPECT_EQ(first.refusal(), "");
        EXPECT_TRUE(own.running());

        // The refused claim is destroyed before `first`, as locals go in reverse order. The
        // platform is free once the block closes.
        const PlatformRun second;
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.refusal(), RUN_ALREADY_ACTIVE);
        EXPECT_NE(own.reset(), "");
        EXPECT_EQ(GlobalSize(kept), 8u) << "a refused reset changed the state";
        Platform other;
        EXPECT_NE(installPlatform(&other), "");
        EXPECT_EQ(&platform(), &own);
    }
    EXPECT_FALSE(own.running());
    // Destroyed when the test body ends, before the fixture's tear-down, which could not change
    // the platform during a run.
    const PlatformRun after;
    EXPECT_TRUE(after.held());
}

// Many threads asking at once: exactly one run gets the platform while all are asking.
TEST_F(OwnPlatform, OneClaimWinsAmongThreadsAskingAtOnce) {
    constexpr int THREADS = 8;
    std::atomic<int> asked{0};
    std::atomic<int> held{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            const PlatformRun claim;
            held += claim.held() ? 1 : 0;
            // Counted after the claim is made, so when `asked` reaches 8 all eight claims have
            // been decided. Without the wait a winner could finish early, a later thread could win
            // too, and `held` would reach 2.
            ++asked;
            while (asked.load() < THREADS) {
                std::this_thread::yield(); // the winner holds on until everyone has asked
            }
        });
    }
    // The threads use this function's locals by reference, so they have to be finished before the
    // counts are read and the locals go.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(held.load(), 1);
    EXPECT_FALSE(own.running());
}

// A module that FreeLibrary keeps (it was loaded twice) still holds off a reset, and a change of
// platform, which would leave its holder calling it on tables that do not know it.
TEST_F(OwnPlatform, ALoadedModuleHoldsOffAResetAndAChangeUntilItsLastUseIsFreed) {
    const HINSTANCE module = LoadLibrary(KERNEL_TEST_MODULE);
    ASSERT_FALSE(loadFailed(module)) << describeLoadError(module, KERNEL_TEST_MODULE);
    // The second load gives the same handle, so the module now has two uses and needs two calls of
    // FreeLibrary.
    ASSERT_EQ(LoadLibrary(KERNEL_TEST_MODULE), module);
    Platform other;
    // Each pass checks both refusals and then frees one use. The message says 1 module in both
    // passes, because it counts modules and not their uses.
    for (int uses = 2; uses > 0; --uses) {
        SCOPED_TRACE(uses);
        const std::string refusedReset = own.reset();
        EXPECT_NE(refusedReset.find("1 module is still loaded"), std::string::npos) << refusedReset;
        EXPECT_NE(moduleImage(module), nullptr) << "a refused reset unloaded it";
        const std::string refusedChange = installPlatform(&other);
        EXPECT_NE(refusedChange.find("1 module is still loaded"), std::string::npos)
            << refusedChange;
        EXPECT_EQ(&platform(), &own);
        FreeLibrary(module);
    }
    EXPECT_EQ(moduleImage(module), nullptr);
    EXPECT_EQ(own.reset(), "");
    EXPECT_EQ(installPlatform(&other), "");
    EXPECT_EQ(installPlatform(&own), ""); // the fixture's, for its tear-down
}

} // namespace
