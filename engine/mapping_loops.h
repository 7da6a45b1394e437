// What the mapping's loops share: the mode kinds, the row frames, one row's setup, the wrapping
// arithmetic of the formula, and the lookup of a loop's instance. Internal to engine/.
#pragma once

#include "engine/point_mapping.h"
#include "fixmath/inline.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace engine::mapping {

// The wide path's products in place: the narrow path gives the same bits for every product
// the mapping forms (they differ only in one overflowed FIXMUL case), and the loops then read
// no module-wide flag.
using fixmath::wide::fixMul;
using fixmath::wide::fracMul;

constexpr int32_t FIXED_ONE = 0x10000;

enum class Kind { Unmoved, Around, Out, Pond };

// Which axis is stretched to the longer side, settled per row so that the loop multiplies by
// no 1.0. Huge selections (a side over 16383) keep every product and add the saturation of the
// final position; below that no mapped position can leave 32 bits.
enum class Frame { Square, Wide, Tall, Huge };
constexpr int32_t HUGE_SIDE = 16383;

// What every point of one row shares.
struct RowSetup {
    int32_t row;          // [pixels]
    int32_t dy;           // normalised row offset from the centre [16.16]
    int32_t dyIndex;      // dy in eighths of a pixel
    int32_t centreX;      // [pixels]
    int64_t centreXFixed; // [16.16], 64-bit so that adding an offset cannot wrap
    int64_t centreYFixed;
    int32_t normaliseX; // stretches dx to the longer side; 1.0 when x is not stretched
    int32_t restoreX;   // undoes normaliseX on the mapped x
    int32_t restoreY;   // undoes the row's stretch on the mapped y
    int32_t lastIndex;  // largest distance index the table holds
};

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

// A whole number of pixels as a Fixed, from its low 16 bits as a 16-bit value would hold it.
inline int32_t wholeFixed(int32_t pixels) {
    return int32_t(uint32_t(uint16_t(pixels)) << 16);
}

// One row's points (firstColumn + k x columnStep, k below count) into out.
using RunFunction = void (*)(const RowSetup& setup, const RippleTables& tables, int32_t firstColumn,
                             int32_t columnStep, int32_t count, const uint8_t* maskRow,
                             CoordinateEntry* out);

// The instances of a loop by kind, mask and frame, looked up once per row: a table made at
// compile time, null for the unmoved kind and for a frame not among the loop's Frames.
constexpr size_t FRAME_COUNT = 4;
constexpr size_t instanceSlot(Kind kind, bool masked, Frame frame) {
    return (size_t(kind) * 2 + (masked ? 1 : 0)) * FRAME_COUNT + size_t(frame);
}
using InstanceTable = std::array<RunFunction, 4 * 2 * FRAME_COUNT>;

template <template <Kind, bool, Frame> class Loop, Kind K, bool Masked, Frame... Frames>
constexpr void addInstances(InstanceTable& table) {
    ((table[instanceSlot(K, Masked, Frames)] = &Loop<K, Masked, Frames>::run), ...);
}

template <template <Kind, bool, Frame> class Loop, Frame... Frames>
constexpr InstanceTable instanceTable() {
    InstanceTable table{};
    addInstances<Loop, Kind::Around, false, Frames...>(table);
    addInstances<Loop, Kind::Around, true, Frames...>(table);
    addInstances<Loop, Kind::Out, false, Frames...>(table);
    addInstances<Loop, Kind::Out, true, Frames...>(table);
    addInstances<Loop, Kind::Pond, false, Frames...>(table);
    addInstances<Loop, Kind::Pond, true, Frames...>(table);
    return table;
}

template <template <Kind, bool, Frame> class Loop, Frame... Frames>
RunFunction instanceFor(Kind kind, bool masked, Frame frame) {
    static constexpr InstanceTable table = instanceTable<Loop, Frames...>();
    return table[instanceSlot(kind, masked, frame)];
}

// The loops, each in a file of its own. The per-point loop covers everything; the chunked ones
// return null for what they do not cover (huge frames, the unmoved kind, and AVX2 where the
// processor lacks it or the target is not x86-64).
RunFunction pointLoop(Kind kind, bool masked, Frame frame);
RunFunction chunkLoop(Kind kind, bool masked, Frame frame);
RunFunction chunkLoopAvx2(Kind kind, bool masked, Frame frame);

} // namespace engine::mapping
