// Nearest, bilinear (8-bit weights, integer) and bicubic (Catmull-Rom) sampling of one plane.
#include "canvas/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace canvas {

namespace {

// The clamped fixed-point window of valid positions [16.16].
struct Limits {
    // Both ends are inclusive: the maxima name the last valid row and column themselves, so a
    // position clamped to one of them has no fraction left.
    int32_t yMin, yMax, xMin, xMax;
};

// The bounds must hold at least one row and one column. With empty bounds a maximum would fall
// below its minimum, which std::clamp does not allow, so both callers test for that first.
Limits limitsOf(const PlaneResample& job) {
    // The bottom and right bounds are exclusive, hence the minus one: a bottom of 100 gives a yMax
    // of 99 * 65536 = 6488064. The products are 32-bit, so the last row and column can be at most
    // 32767.
    return {job.boundsTop * 65536, (job.boundsBottom - 1) * 65536, job.boundsLeft * 65536,
            (job.boundsRight - 1) * 65536};
}

void sampleNearest(const PlaneResample& job, const Limits& limits) {
    // The map holds one entry per destination pixel, row after row without padding, so this
    // pointer runs on across rows while the output pointer is set anew for each.
    const MapEntry* entry = job.map;
    for (int32_t row = 0; row < job.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * job.destRowStride;
        for (int32_t column = 0; column < job.columns; ++column, ++entry) {
            // Clamping comes before rounding. As the maximum is a whole position, adding a half to
            // it cannot reach the next row: 99.0 still gives 99.
            int32_t y = std::clamp(entry->y, limits.yMin, limits.yMax);
            int32_t x = std::clamp(entry->x, limits.xMin, limits.xMax);
            // Halfway rounds down-right: floor(position + 0.5).
            ptrdiff_t i = (int64_t(y) + 0x8000) >> 16;
            // A column of 2.5 is 163840; adding 32768 gives 196608, and the shift leaves 3. The
            // ptrdiff_t index also makes the products with the strides pointer-sized.
            ptrdiff_t j = (int64_t(x) + 0x8000) >> 16;
            *out = job.source[i * job.sourceRowStride + j * job.sourceColumnStep];
            out += job.destColumnStep;
        }
    }
}

// Blends along the row on the upper and lower line, then between the two results. planTaps and
// blend split the same calculation in two, so a change to the arithmetic here has to be made there
// too, or planned and unplanned output will differ.
void sampleBilinear(const PlaneResample& job, const Limits& limits) {
    // Everything in locals: the byte stores may alias anything, so fields read through `job`
    // would be read again after every pixel.
    const MapEntry* entry = job.map;
    const uint8_t* const source = job.source;
    const int32_t rows = job.rows, columns = job.columns;
    const int32_t yMin = limits.yMin, yMax = limits.yMax, xMin = limits.xMin, xMax = limits.xMax;
    const int32_t lastRow = job.boundsBottom - 1, lastColumn = job.boundsRight - 1;
    const ptrdiff_t rowStride = job.sourceRowStride, columnStep = job.sourceColumnStep;
    const ptrdiff_t destRowStride = job.destRowStride, destColumnStep = job.destColumnStep;
    uint8_t* const dest = job.dest;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* out = dest + ptrdiff_t(row) * destRowStride;
        for (int32_t column = 0; column < columns; ++column, ++entry) {
            int32_t y = std::min(std::max(entry->y, yMin), yMax);
            int32_t x = std::min(std::max(entry->x, xMin), xMax);
            // The shift rounds towards minus infinity and the mask below keeps the fraction
            // positive, so positions below zero work as well: -0.25 becomes index -1 with fraction
            // 192/256.
            int32_t i = y >> 16;
            int32_t j = x >> 16;
            int32_t fy = (y >> 8) & 0xFF; // [0.8]
            int32_t fx = (x >> 8) & 0xFF;
            // On the last row or column the neighbour is the pixel itself (its weight is 0).
            ptrdiff_t down = i < lastRow ? rowStride : 0;
            ptrdiff_t across = j < lastColumn ? columnStep : 0;
            // Indices are absolute, not relative to the bounds, so the source pointer stands for
            // row 0, column 0 even when the bounds start elsewhere.
            const uint8_t* p = source + i * rowStride + j * columnStep;
            int32_t a = p[0], b = p[across], c = p[down], d = p[down + across];
            // With a = 100, b = 200 and fx = 128 this is 25600 + 12800 = 38400, or 150.0. The
            // value stays within 0 to 65280, so the second blend, scaled by another 256, still
            // fits 32 bits and rounds to at most 255.
            int32_t upper = a * 256 + (b - a) * fx; // [8.8]
            int32_t lower = c * 256 + (d - c) * fx;
            *out = uint8_t((upper * 256 + (lower - upper) * fy + 0x8000) >> 16);
            out += destColumnStep;
        }
    }
}

// Catmull-Rom weights of the four taps at -1, 0, 1, 2 for a fraction t in [0, 1).
void cubicWeights(float t, float weights[4]) {
    // At t = 0 the weights are 0, 1, 0, 0, which returns the pixel itself; at t = 0.5 they are
    // -0.0625, 0.5625, 0.5625, -0.0625. They add up to 1, so flat areas keep their value, but the
    // negative outer taps can push a result outside the byte range.
    float t2 = t * t, t3 = t2 * t;
    weights[0] = 0.5f * (-t3 + 2 * t2 - t);
    weights[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    weights[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    weights[3] = 0.5f * (t3 - t2);
}

// Filters four source lines horizontally with wx and combines the four results with wy. Unlike the
// bilinear path it uses all 16 fraction bits.
void sampleBicubic(const PlaneResample& job, const Limits& limits) {
    const MapEntry* entry = job.map;
    for (int32_t row = 0; row < job.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * job.destRowStride;
        for (int32_t column = 0; column < job.columns; ++column, ++entry) {
            int32_t y = std::clamp(entry->y, limits.yMin, limits.yMax);
            int32_t x = std::clamp(entry->x, limits.xMin, limits.xMax);
            int32_t i = y >> 16, j = x >> 16;
            float wy[4], wx[4];
            cubicWeights(float(y & 0xFFFF) / 65536.0f, wy);
            cubicWeights(float(x & 0xFFFF) / 65536.0f, wx);
            ptrdiff_t columnOffset[4];
            // The column offsets are the same for all four lines, so they are worked out once per
            // pixel. Taps outside the bounds repeat the edge pixel: with a left bound of 0 and j =
            // 0, the columns are 0, 0, 1, 2.
            for (int k = 0; k < 4; ++k) {
                columnOffset[k] =
                    ptrdiff_t(std::clamp(j - 1 + k, job.boundsLeft, job.boundsRight - 1)) *
                    job.sourceColumnStep;
            }
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                // Rows are clamped like the columns, so each of the sixteen reads stays within the
                // bounds.
                const uint8_t* line = job.source + ptrdiff_t(std::clamp(i - 1 + k, job.boundsTop,
                                                                        job.boundsBottom - 1)) *
                                                       job.sourceRowStride;
                float across = 0;
                for (int m = 0; m < 4; ++m) {
                    across += wx[m] * line[columnOffset[m]];
                }
                sum += wy[k] * across;
            }
            *out = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
            out += job.destColumnStep;
        }
    }
}

// Works out the taps of every map entry; a tap never reaches past the last row or column: at
// the edge it starts one pixel earlier with the full weight on the far side.
void planTaps(const PlaneResample& job, const Limits& limits, BilinearPlan& plan) {
    size_t count = size_t(job.rows) * size_t(job.columns);
    // The map is copied, not referenced, because resamplePlanned compares a later job's map with
    // it to decide whether the taps still hold.
    plan.map.assign(job.map, job.map + count);
    plan.taps.resize(count);
    const int32_t lastRow = job.boundsBottom - 1, lastColumn = job.boundsRight - 1;
    // With a single row or column there is no earlier pixel to start from. The tap then stays
    // where it is with weight 0, and resamplePlanned passes a step of 0 to match.
    const bool oneRow = lastRow == job.boundsTop, oneColumn = lastColumn == job.boundsLeft;
    for (size_t k = 0; k < count; ++k) {
        int32_t y = std::min(std::max(job.map[k].y, limits.yMin), limits.yMax);
        int32_t x = std::min(std::max(job.map[k].x, limits.xMin), limits.xMax);
        int32_t i = y >> 16, j = x >> 16;
        int32_t down = (y >> 8) & 0xFF, across = (x >> 8) & 0xFF;
        // With a last row of 99, position 99.0 becomes row 98 with weight 256, and the blend
        // yields exactly row 99. This lets every tap share the same steps, with no edge test per
        // pixel.
        if (i == lastRow && !oneRow) {
            i -= 1;
            down = 256;
        }
        if (j == lastColumn && !oneColumn) {
            j -= 1;
            across = 256;
        }
        // The offset is relative to a base pointer chosen later, so one set of taps serves every
        // plane that has the same geometry and map.
        plan.taps[k] = {i * job.sourceRowStride + j * job.sourceColumnStep, uint16_t(across),
                        uint16_t(down)};
    }
}

// One tap of one plane at `p`: the same arithmetic as sampleBilinear.
inline uint8_t blend(const uint8_t* p, ptrdiff_t across, ptrdiff_t down, int32_t fx, int32_t fy) {
    // Here fx and fy run from 0 to 256 inclusive, one more than in sampleBilinear; at 256 the
    // nearer sample drops out entirely.
    int32_t a = p[0], b = p[across], c = p[down], d = p[down + across];
    int32_t upper = a * 256 + (b - a) * fx; // [8.8]
    int32_t lower = c * 256 + (d - c) * fx;
    return uint8_t((upper * 256 + (lower - upper) * fy + 0x8000) >> 16);
}

template <int PLANES>
void sampleAllPlanes(const BilinearPlan& plan, const uint8_t* base, ptrdiff_t across,
                     ptrdiff_t down, int32_t planes, uint8_t* values) {
    const int32_t count = PLANES > 0 ? PLANES : planes;
    // The positions are known ahead: fetching the source lines some taps early hides most of
    // the latency of a distortion that reads far from where it writes.
    constexpr size_t AHEAD = 16;
    // The output is interleaved, all planes of one tap before the next tap, so the caller must
    // provide room for taps times planes bytes.
    const size_t taps = plan.taps.size();
    for (size_t k = 0; k < taps; ++k) {
        if (k + AHEAD < taps) {
            const uint8_t* later = base + plan.taps[k + AHEAD].offset;
            __builtin_prefetch(later);
            __builtin_prefetch(later + down);
        }
        const BilinearPlan::Tap& tap = plan.taps[k];
        const uint8_t* p = base + tap.offset;
        for (int32_t q = 0; q < count; ++q) {
            *values++ = blend(p + q, across, down, tap.across, tap.down);
        }
    }
}

} // namespace

// Bilinear sampling that keeps its work in the plan between calls. Taps are rebuilt only when
// geometry or map change; with whole pixels given, the first call samples all planes and calls for
// the others just copy theirs out.
void resamplePlanned(const PlaneResample& job, BilinearPlan& plan, const PixelSource* pixels) {
    // Other interpolations and empty jobs take the plain path and leave the plan untouched.
    if (job.interpolation != Interpolation::bilinear || job.boundsBottom <= job.boundsTop ||
        job.boundsRight <= job.boundsLeft || job.rows <= 0 || job.columns <= 0) {
        resamplePlane(job);
        return;
    }
    const int32_t geometry[8] = {
        job.rows,      job.columns,      job.sourceRowStride, job.sourceColumnStep,
        job.boundsTop, job.boundsBottom, job.boundsLeft,      job.boundsRight};
    size_t count = size_t(job.rows) * size_t(job.columns);
    // The size test must come before memcmp, which would otherwise read past the end of a shorter
    // stored map. Source and destination pointers are not compared, since the taps do not depend
    // on them.
    bool same = std::equal(geometry, geometry + 8, plan.geometry) && plan.map.size() == count &&
                std::memcmp(plan.map.data(), job.map, count * sizeof(MapEntry)) == 0;
    if (!same) {
        planTaps(job, limitsOf(job), plan);
        std::copy(geometry, geometry + 8, plan.geometry);
        // The cached values were sampled with the old taps, so they must not survive a new plan.
        plan.pixelSource = nullptr;
    }
    const ptrdiff_t down = job.boundsBottom - job.boundsTop > 1 ? job.sourceRowStride : 0;
    const ptrdiff_t across = job.boundsRight - job.boundsLeft > 1 ? job.sourceColumnStep : 0;
    const ptrdiff_t destRowStride = job.destRowStride, destColumnStep = job.destColumnStep;
    // The shortcut needs tightly interleaved planes, that is, a column step equal to the plane
    // count, because sampleAllPlanes reads plane q at p + q.
    const bool wholePixels = pixels && pixels->planes > 1 &&
                             pixels->planes == job.sourceColumnStep && pixels->plane >= 0 &&
                             pixels->plane < pixels->planes;
    if (wholePixels) {
        // The cache is recognised by base address and plane count, not by content, so the source
        // pixels must not change while the plan is reused.
        if (plan.pixelSource != pixels->base || plan.pixelPlanes != pixels->planes) {
            plan.values.resize(count * size_t(pixels->planes));
            switch (pixels->planes) {
            case 3:
                sampleAllPlanes<3>(plan, pixels->base, across, down, 3, plan.values.data());
                break;
            case 4:
                sampleAllPlanes<4>(plan, pixels->base, across, down, 4, plan.values.data());
                break;
            default:
                sampleAllPlanes<0>(plan, pixels->base, across, down, pixels->planes,
                                   plan.values.data());
            }
            plan.pixelSource = pixels->base;
            plan.pixelPlanes = pixels->planes;
        }
        // For plane 1 of 3 this reads values 1, 4, 7 and so on, in the order sampleAllPlanes wrote
        // them.
        const uint8_t* value = plan.values.data() + pixels->plane;
        for (int32_t row = 0; row < job.rows; ++row) {
            uint8_t* out = job.dest + ptrdiff_t(row) * destRowStride;
            for (int32_t column = 0; column < job.columns; ++column) {
                *out = *value;
                value += pixels->planes;
                out += destColumnStep;
            }
        }
        return;
    }
    const uint8_t* const source = job.source;
    const BilinearPlan::Tap* tap = plan.taps.data();
    for (int32_t row = 0; row < job.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * destRowStride;
        for (int32_t column = 0; column < job.columns; ++column, ++tap) {
            *out = blend(source + tap->offset, across, down, tap->across, tap->down);
            out += destColumnStep;
        }
    }
}

Interpolation interpolationForOption(int16_t option) {
    switch (option) {
    case 0:
        return Interpolation::nearest;
    case 2:
        return Interpolation::bicubic;
    // Option 1 and any unknown value end up here.
    default:
        return Interpolation::bilinear;
    }
}

void resamplePlane(const PlaneResample& job) {
    // Empty bounds offer no pixel to read, so the destination stays as it was.
    if (job.boundsBottom <= job.boundsTop || job.boundsRight <= job.boundsLeft) {
        return;
    }
    Limits limits = limitsOf(job);
    switch (job.interpolation) {
    case Interpolation::nearest:
        sampleNearest(job, limits);
        break;
    case Interpolation::bicubic:
        sampleBicubic(job, limits);
        break;
    case Interpolation::bilinear:
        sampleBilinear(job, limits);
        break;
    }
}

} // namespace canvas
