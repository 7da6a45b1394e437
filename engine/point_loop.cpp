// The plain per-point loop of the mapping: every mode, mask and frame, huge selections too.
#include "engine/distance.h"
#include "engine/mapping_loops.h"
#include "engine/ripple_profile.h"

#include <algorithm>
#include <limits>

namespace engine::mapping {

namespace {

// The centre plus a mapped offset. Only selections over 2896 pixels a side can leave 32 bits
// here; the position then sticks to the nearest representable one instead of wrapping.
inline int32_t place(int64_t centre, int32_t offset) {
    return int32_t(std::clamp<int64_t>(centre + offset, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The formula of one point after another; the mode, the mask and the frame are settled per row.
template <Kind K, bool Masked, Frame F>
struct PointLoop {
    static void run(const RowSetup& rowSetup, const RippleTables& tables, int32_t firstColumn,
                    int32_t columnStep, int32_t count, const uint8_t* maskRow,
                    CoordinateEntry* out);
};

template <Kind K, bool Masked, Frame F>
void PointLoop<K, Masked, F>::run(const RowSetup& rowSetup, const RippleTables& tables,
                                  int32_t firstColumn, int32_t columnStep, int32_t count,
                                  const uint8_t* maskRow, CoordinateEntry* out) {
    // A copy of its own: the entries written below could alias the caller's record, which
    // would make every field a fresh load per point.
    const RowSetup setup = rowSetup;
    const int32_t* ripple = tables.ripple.data();
    const int32_t* cosine = tables.cosine.data();
    const int16_t* angleIndex = tables.angleIndex.data();
    const int32_t dy = setup.dy;
    int32_t column = firstColumn;
    for (int32_t k = 0; k < count; ++k, column += columnStep) {
        if constexpr (K == Kind::Unmoved) {
            out[k] = {wholeFixed(setup.row), wholeFixed(column)};
            continue;
        }
        int32_t dx = wholeFixed(column - setup.centreX);
        if constexpr (F == Frame::Tall || F == Frame::Huge)
            dx = fixMul(dx, setup.normaliseX);
        const int32_t n = std::min(distanceIndex(dx >> 13, setup.dyIndex), setup.lastIndex);
        int32_t weight = 0; // mask byte m as the Fixed m / 256
        if constexpr (Masked)
            weight = int32_t(maskRow[column]) << 8;
        int32_t nx = 0;
        int32_t ny = 0;
        if constexpr (K == Kind::Around) {
            int32_t p = angleIndex[n];
            if constexpr (Masked)
                p = int32_t(uint32_t(fixMul(p << 16, weight)) >> 16);
            p = std::min(p, ROTATION_ENTRIES - 1);
            const int32_t s = ripple[p];
            const int32_t c = cosine[p];
            nx = wrapSub(fracMul(dx, c), fracMul(dy, s));
            ny = wrapAdd(fracMul(dx, s), fracMul(dy, c));
        } else if constexpr (K == Kind::Out) {
            int32_t scale = ripple[n];
            if constexpr (Masked) // the weight pulls the scale towards 1.0
                scale = wrapAdd(fixMul(wrapSub(scale, FIXED_ONE), weight), FIXED_ONE);
            nx = fixMul(dx, scale);
            ny = fixMul(dy, scale);
        } else if constexpr (K == Kind::Pond) {
            int32_t shift = ripple[n];
            if constexpr (Masked)
                shift = fixMul(weight, shift);
            nx = wrapAdd(dx, shift);
            ny = wrapAdd(dy, shift);
        }
        if constexpr (F == Frame::Wide || F == Frame::Huge)
            ny = fixMul(ny, setup.restoreY);
        if constexpr (F == Frame::Tall || F == Frame::Huge)
            nx = fixMul(nx, setup.restoreX);
        if constexpr (F == Frame::Huge) {
            out[k].y = place(setup.centreYFixed, ny);
            out[k].x = place(setup.centreXFixed, nx);
        } else {
            out[k].y = wrapAdd(int32_t(setup.centreYFixed), ny);
            out[k].x = wrapAdd(int32_t(setup.centreXFixed), nx);
        }
    }
}

} // namespace

RunFunction pointLoop(Kind kind, bool masked, Frame frame) {
    if (kind == Kind::Unmoved)
        return &PointLoop<Kind::Unmoved, false, Frame::Square>::run;
    return instanceFor<PointLoop, Frame::Square, Frame::Wide, Frame::Tall, Frame::Huge>(
        kind, masked, frame);
}

} // namespace engine::mapping
