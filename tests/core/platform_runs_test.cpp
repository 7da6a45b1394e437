// One module run a process at a time: a run while another holds the platform is refused, and
// after a reset the module, loaded afresh, hands over the same maps.
#include "core/filter_run.h"
#include "core/module_loader.h"
#include "win16/kernel/memory.h"
#include "win16/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace core {
namespace {

constexpr int16_t ROWS = 37, COLUMNS = 53, PLANES = 3;

// Every map the module hands over in one run of a freshly loaded module, as bytes, or the
// line that broke the run off.
struct MapRun {
    std::vector<uint8_t> maps;
    std::string error;
};

MapRun runOnce() {
    MapRun run;
    LoadedModule module;
    if (Expected<void> opened = openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module); !opened) {
        run.error = opened.error().message;
        return run;
    }
    std::vector<uint8_t> source(size_t(ROWS) * COLUMNS * PLANES, 0x40);
    std::vector<uint8_t> dest(source.size(), 0);
    FilterBuffers buffers;
    buffers.planes = PLANES;
    buffers.source = source.data();
    buffers.dest = dest.data();
    buffers.stride = size_t(COLUMNS) * PLANES;
    buffers.bytes = source.size();
    buffers.selection = {0, 0, ROWS, COLUMNS};
    FilterHooks hooks;
    hooks.adjust = [](ParameterRecord& record) {
        record.amount = 45;
        record.ridges = 7;
        record.mode = MODE_AROUND;
    };
    hooks.resample = [&run](const ResampleRequest& request, const Delivery&) {
        const size_t bytes = size_t(request.rows) * size_t(request.columns) * sizeof(MapEntry);
        const auto* map = reinterpret_cast<const uint8_t*>(
            win16::resolveFar(FarPtr(request.map), uint32_t(bytes)));
        run.maps.insert(run.maps.end(), map, map + bytes);
    };
    const Expected<void> ran = runIntoModule(module.name, [&] {
        const FilterOutcome outcome = runFilter(module.entry, buffers, std::nullopt, hooks);
        EXPECT_EQ(outcome.result, RESULT_OK);
    });
    run.error = ran ? "" : ran.error().message;
    return run;
}

TEST(PlatformRuns, ARunWhileAnotherHoldsThePlatformIsRefused) {
    {
        const win16::PlatformRun other;
        ASSERT_TRUE(other.held());
        const MapRun refused = runOnce();
        EXPECT_EQ(refused.error, win16::RUN_ALREADY_ACTIVE);
        EXPECT_TRUE(refused.maps.empty()) << "the module ran beside another run";
    }
    const MapRun after = runOnce();
    EXPECT_EQ(after.error, "");
    EXPECT_FALSE(after.maps.empty());
}

TEST(PlatformRuns, AfterAResetAFreshRunGivesTheSameMaps) {
    const MapRun first = runOnce();
    ASSERT_EQ(first.error, "");
    ASSERT_FALSE(first.maps.empty());
    ASSERT_EQ(win16::platform().reset(), "");
    const MapRun second = runOnce();
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(second.maps, first.maps);
    // On a platform of the host's own too.
    win16::Platform own;
    ASSERT_EQ(win16::installPlatform(&own), "");
    const MapRun onOwn = runOnce();
    EXPECT_EQ(win16::installPlatform(nullptr), "");
    EXPECT_EQ(onOwn.error, "");
    EXPECT_EQ(onOwn.maps, first.maps);
}

} // namespace
} // namespace core
