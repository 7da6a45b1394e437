// The host program's copy of the shared records (core/) against the module's (protocol/, engine/):
// the two sides are built apart and meet only through these bytes, so every field a copy names
// must lie at the same offset with the same size in the other, every record be as long, and
// every number both name be the same.
#include "core/host_records.h"
#include "core/pixel_map_display.h"
#include "engine/point_mapping.h"
#include "engine/ripple_profile.h"
#include "protocol/host_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zedova::testing {
namespace {

struct Layout {
    std::string name;
    size_t hostOffset; // the host program's copy
    size_t moduleOffset;
    size_t hostSize;
    size_t moduleSize;
};

// A field both copies name alike; a field (or record) whose names differ between the copies.
#define SAME_FIELD(record, field)                                                                  \
    Layout {                                                                                       \
#record "." #field, offsetof(canvas::record, field), offsetof(zedova::record, field),      \
            sizeof(canvas::record::field), sizeof(zedova::record::field)                           \
    }
#define FIELD_AS(hostRecord, moduleRecord, field)                                                  \
    Layout {                                                                                       \
#moduleRecord "." #field, offsetof(hostRecord, field), offsetof(moduleRecord, field),      \
            sizeof(hostRecord::field), sizeof(moduleRecord::field)                                 \
    }
#define RECORD_AS(hostRecord, moduleRecord)                                                        \
    Layout {                                                                                       \
#moduleRecord, 0, 0, sizeof(hostRecord), sizeof(moduleRecord)                              \
    }
#define SAME_RECORD(record) RECORD_AS(canvas::record, zedova::record)

TEST(RecordLayouts, BothCopiesAgreeOnEveryOffsetAndSize) {
    const Layout layouts[] = {
        SAME_RECORD(Rect16),
        SAME_FIELD(Rect16, top),
        SAME_FIELD(Rect16, left),
        SAME_FIELD(Rect16, bottom),
        SAME_FIELD(Rect16, right),

        SAME_RECORD(FilterHostRecord),
        SAME_FIELD(FilterHostRecord, cancelQuery),
        SAME_FIELD(FilterHostRecord, progressReport),
        SAME_FIELD(FilterHostRecord, paramHandle),
        SAME_FIELD(FilterHostRecord, planeCount),
        SAME_FIELD(FilterHostRecord, selectionRect),
        SAME_FIELD(FilterHostRecord, memoryRequest),
        SAME_FIELD(FilterHostRecord, sourceRect),
        SAME_FIELD(FilterHostRecord, sourceFirstPlane),
        SAME_FIELD(FilterHostRecord, sourceLastPlane),
        SAME_FIELD(FilterHostRecord, destRect),
        SAME_FIELD(FilterHostRecord, destFirstPlane),
        SAME_FIELD(FilterHostRecord, destLastPlane),
        SAME_FIELD(FilterHostRecord, sourcePixels),
        SAME_FIELD(FilterHostRecord, sourceStride),
        SAME_FIELD(FilterHostRecord, destPixels),
        SAME_FIELD(FilterHostRecord, destStride),
        SAME_FIELD(FilterHostRecord, floatingSelection),
        SAME_FIELD(FilterHostRecord, maskAvailable),
        SAME_FIELD(FilterHostRecord, autoMaskFlag),
        SAME_FIELD(FilterHostRecord, maskRect),
        SAME_FIELD(FilterHostRecord, maskPixels),
        SAME_FIELD(FilterHostRecord, maskStride),
        SAME_FIELD(FilterHostRecord, serviceProc),
        SAME_FIELD(FilterHostRecord, colourMode),
        SAME_FIELD(FilterHostRecord, windowInfo),

        SAME_RECORD(HostWindowInfo),
        SAME_FIELD(HostWindowInfo, mainWindow),
        SAME_RECORD(AboutBlock),
        SAME_FIELD(AboutBlock, windowInfo),

        SAME_RECORD(ParameterRecord),
        SAME_FIELD(ParameterRecord, amount),
        SAME_FIELD(ParameterRecord, ridges),
        SAME_FIELD(ParameterRecord, mode),

        SAME_RECORD(ResampleRequest),
        SAME_FIELD(ResampleRequest, map),
        SAME_FIELD(ResampleRequest, source),
        SAME_FIELD(ResampleRequest, dest),
        SAME_FIELD(ResampleRequest, rows),
        SAME_FIELD(ResampleRequest, columns),
        SAME_FIELD(ResampleRequest, sourceRowStride),
        SAME_FIELD(ResampleRequest, sourceColumnStep),
        SAME_FIELD(ResampleRequest, destRowStride),
        SAME_FIELD(ResampleRequest, destColumnStep),
        SAME_FIELD(ResampleRequest, boundsTop),
        SAME_FIELD(ResampleRequest, boundsBottom),
        SAME_FIELD(ResampleRequest, boundsLeft),
        SAME_FIELD(ResampleRequest, boundsRight),
        SAME_FIELD(ResampleRequest, option),

        SAME_RECORD(PixelArea),
        SAME_FIELD(PixelArea, top),
        SAME_FIELD(PixelArea, left),
        SAME_FIELD(PixelArea, bottom),
        SAME_FIELD(PixelArea, right),

        SAME_RECORD(DisplayRequest),
        SAME_FIELD(DisplayRequest, area),
        SAME_FIELD(DisplayRequest, destY),
        SAME_FIELD(DisplayRequest, destX),
        SAME_FIELD(DisplayRequest, pixelMap),
        SAME_FIELD(DisplayRequest, deviceContext),
        SAME_FIELD(DisplayRequest, reserved),

        SAME_RECORD(PixelMapDescriptor),
        SAME_FIELD(PixelMapDescriptor, zero0),
        SAME_FIELD(PixelMapDescriptor, zero4),
        SAME_FIELD(PixelMapDescriptor, zero8),
        SAME_FIELD(PixelMapDescriptor, columns),
        SAME_FIELD(PixelMapDescriptor, rows),
        SAME_FIELD(PixelMapDescriptor, colourMode),
        SAME_FIELD(PixelMapDescriptor, rowStride),
        SAME_FIELD(PixelMapDescriptor, columnStep),
        SAME_FIELD(PixelMapDescriptor, one),
        SAME_FIELD(PixelMapDescriptor, pixels),

        RECORD_AS(canvas::MapEntry, engine::CoordinateEntry),
        FIELD_AS(canvas::MapEntry, engine::CoordinateEntry, y),
        FIELD_AS(canvas::MapEntry, engine::CoordinateEntry, x),

        // The host's own parameter block is the part of the module's that the module reads.
        FIELD_AS(canvas::ParameterBlock, zedova::ModuleParameterBlock, cell),
        FIELD_AS(canvas::ParameterBlock, zedova::ModuleParameterBlock, record),
    };
    for (const Layout& layout : layouts) {
        EXPECT_EQ(layout.hostOffset, layout.moduleOffset) << layout.name << ": offset";
        EXPECT_EQ(layout.hostSize, layout.moduleSize) << layout.name << ": size";
    }
}

TEST(RecordLayouts, TheHostsParameterBlockIsTheModulesWithoutItsSpare) {
    EXPECT_EQ(sizeof(canvas::ParameterBlock), offsetof(zedova::ModuleParameterBlock, spare));
    EXPECT_EQ(sizeof(zedova::ModuleParameterBlock), 52u);
}

// The numbers each copy names for itself: the entry point's selectors and results, the services,
// the colour mode the module reads and the parameter record's modes (the engine's on the module's
// side).
TEST(RecordLayouts, BothCopiesAgreeOnTheNumbers) {
    const struct {
        const char* name;
        int32_t host;
        int32_t module;
    } numbers[] = {
#define SAME_NUMBER(name) {#name, canvas::name, zedova::name}
        SAME_NUMBER(SELECTOR_ABOUT),    SAME_NUMBER(SELECTOR_PARAMETERS),
        SAME_NUMBER(SELECTOR_PREPARE),  SAME_NUMBER(SELECTOR_START),
        SAME_NUMBER(SELECTOR_CONTINUE), SAME_NUMBER(SELECTOR_FINISH),
        SAME_NUMBER(RESULT_OK),         SAME_NUMBER(RESULT_CANCELLED),
        SAME_NUMBER(RESULT_NO_MEMORY),  SAME_NUMBER(RESULT_BAD_SELECTOR),
        SAME_NUMBER(SERVICE_QUERY),     SAME_NUMBER(SERVICE_OPTION),
        SAME_NUMBER(SERVICE_RESAMPLE),  SAME_NUMBER(SERVICE_DISPLAY),
        SAME_NUMBER(COLOUR_MODE_CMYK),
#define ENGINE_NUMBER(name) {#name, canvas::name, engine::name}
        ENGINE_NUMBER(MODE_AROUND),     ENGINE_NUMBER(MODE_OUT),
        ENGINE_NUMBER(MODE_POND),
#undef ENGINE_NUMBER
#undef SAME_NUMBER
    };
    for (const auto& number : numbers) {
        EXPECT_EQ(number.host, number.module) << number.name;
    }
}

#undef SAME_FIELD
#undef FIELD_AS
#undef RECORD_AS
#undef SAME_RECORD

} // namespace
} // namespace zedova::testing
