// The mapping's dispatch: the row's setup and frame, then the loop for the mode, the mask, the
// frame and the path. The loops themselves are point_loop.cpp, chunk_loop.cpp and
// chunk_loop_avx2.cpp.
#include "engine/point_mapping.h"

#include "engine/mapping_loops.h"
#include "engine/ripple_profile.h"

#include <algorithm>

namespace engine {

namespace {

using namespace mapping;

// The mode's kind, or the unmoved one when the mode is unknown or a table it reads is missing:
// nothing is then read from a table.
Kind kindOf(const RippleTables& tables, int32_t lastIndex) {
    const bool profile = lastIndex >= 0 && tables.ripple.size() > size_t(lastIndex);
    switch (tables.mode) {
    case MODE_AROUND:
        if (tables.ripple.size() >= size_t(ROTATION_ENTRIES) &&
            tables.cosine.size() >= size_t(ROTATION_ENTRIES) && !tables.angleIndex.empty())
            return Kind::Around;
        break;
    case MODE_OUT:
        if (profile)
            return Kind::Out;
        break;
    case MODE_POND:
        if (profile)
            return Kind::Pond;
        break;
    default:
        break;
    }
    return Kind::Unmoved;
}

// The fastest loop the path allows that covers the row: AVX2, then the baseline chunks, then the
// per-point loop, which covers everything.
RunFunction chooseLoop(Kind kind, bool masked, Frame frame, MappingPath path) {
    RunFunction loop = nullptr;
    if (path == MappingPath::Avx2)
        loop = chunkLoopAvx2(kind, masked, frame);
    if (loop == nullptr && path != MappingPath::Scalar)
        loop = chunkLoop(kind, masked, frame);
    return loop != nullptr ? loop : pointLoop(kind, masked, frame);
}

} // namespace

void mapPoints(const MappingGeometry& geometry, const RippleTables& tables, int32_t row,
               int32_t firstColumn, int32_t columnStep, int32_t count, const uint8_t* maskRow,
               CoordinateEntry* out) {
    mapPointsBy(MappingPath::Avx2, geometry, tables, row, firstColumn, columnStep, count, maskRow,
                out);
}

void mapPointsBy(MappingPath path, const MappingGeometry& geometry, const RippleTables& tables,
                 int32_t row, int32_t firstColumn, int32_t columnStep, int32_t count,
                 const uint8_t* maskRow, CoordinateEntry* out) {
    // The ripples are circles in a frame where the shorter side is stretched to the longer;
    // multiplying by 1.0 leaves a Fixed exactly as it is, so the unstretched axis takes 1.0.
    const bool wide = geometry.selectionWidth > geometry.selectionHeight;
    const bool tall = geometry.selectionWidth < geometry.selectionHeight;
    const int32_t normaliseY = wide ? geometry.widthToHeight : FIXED_ONE;

    RowSetup setup{};
    setup.row = row;
    setup.dy = fixMul(wholeFixed(row - geometry.centreY), normaliseY);
    setup.dyIndex = setup.dy >> 13;
    setup.centreX = geometry.centreX;
    setup.centreXFixed = int64_t(geometry.centreX) * FIXED_ONE;
    setup.centreYFixed = int64_t(geometry.centreY) * FIXED_ONE;
    setup.normaliseX = tall ? geometry.heightToWidth : FIXED_ONE;
    setup.restoreX = tall ? geometry.widthToHeight : FIXED_ONE;
    setup.restoreY = wide ? geometry.heightToWidth : FIXED_ONE;
    const size_t profileSize =
        tables.mode == MODE_AROUND ? tables.angleIndex.size() : tables.ripple.size();
    setup.lastIndex = int32_t(std::min<size_t>(profileSize, size_t(1) << 30)) - 1;

    Frame frame = wide ? Frame::Wide : tall ? Frame::Tall : Frame::Square;
    if (std::max(geometry.selectionWidth, geometry.selectionHeight) > HUGE_SIDE)
        frame = Frame::Huge;
    const RunFunction loop =
        chooseLoop(kindOf(tables, setup.lastIndex), maskRow != nullptr, frame, path);
    loop(setup, tables, firstColumn, columnStep, count, maskRow, out);
}

} // namespace engine
