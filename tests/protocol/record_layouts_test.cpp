// The shared records are one header (abi/), which the host and the module both include; the
// engine builds apart from it (it sees no platform header) and keeps its own copies of a map
// entry and of the parameter record's modes, which must be the record's.
#include "abi/host_records.h"
#include "core/host_records.h"
#include "engine/point_mapping.h"
#include "engine/ripple_profile.h"
#include "protocol/host_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace zedova::testing {
namespace {

// The host's names and the module's are the one header's.
static_assert(std::is_same_v<core::FilterHostRecord, zedova::FilterHostRecord>);
static_assert(std::is_same_v<core::ResampleRequest, zedova::ResampleRequest>);
static_assert(std::is_same_v<core::DisplayRequest, zedova::DisplayRequest>);
static_assert(std::is_same_v<core::ParameterRecord, zedova::ParameterRecord>);

TEST(RecordLayouts, TheEnginesMapEntryIsTheRecordsEntry) {
    using hostabi::MapEntry;
    EXPECT_EQ(sizeof(engine::CoordinateEntry), sizeof(MapEntry));
    EXPECT_EQ(offsetof(engine::CoordinateEntry, y), offsetof(MapEntry, y));
    EXPECT_EQ(offsetof(engine::CoordinateEntry, x), offsetof(MapEntry, x));
    EXPECT_EQ(sizeof(engine::CoordinateEntry::y), sizeof(MapEntry::y));
    EXPECT_EQ(sizeof(engine::CoordinateEntry::x), sizeof(MapEntry::x));
}

TEST(RecordLayouts, TheEnginesModesAreTheRecordsModes) {
    const struct {
        const char* name;
        int32_t record;
        int32_t engine;
    } modes[] = {
        {"MODE_AROUND", hostabi::MODE_AROUND, engine::MODE_AROUND},
        {"MODE_OUT", hostabi::MODE_OUT, engine::MODE_OUT},
        {"MODE_POND", hostabi::MODE_POND, engine::MODE_POND},
    };
    for (const auto& mode : modes) {
        EXPECT_EQ(mode.record, mode.engine) << mode.name;
    }
    EXPECT_EQ(PARAMETER_DEFAULTS.mode, hostabi::MODE_POND);
}

TEST(RecordLayouts, TheHostsParameterBlockIsTheModulesWithoutItsSpare) {
    using hostabi::ModuleParameterBlock;
    using hostabi::ParameterBlock;
    EXPECT_EQ(sizeof(ParameterBlock), offsetof(ModuleParameterBlock, spare));
    EXPECT_EQ(offsetof(ParameterBlock, cell), offsetof(ModuleParameterBlock, cell));
    EXPECT_EQ(offsetof(ParameterBlock, record), offsetof(ModuleParameterBlock, record));
    EXPECT_EQ(sizeof(ModuleParameterBlock), 52u);
}

} // namespace
} // namespace zedova::testing
