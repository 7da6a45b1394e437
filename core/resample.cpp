// Nearest, bilinear (8-bit weights, integer) and bicubic (Catmull-Rom) sampling of a plane.
#include "core/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace core {

namespace {

// The clamped fixed-point window of valid positions [16.16].
struct Limits {
    int32_t yMin, yMax, xMin, xMax;
};

Limits limitsOf(const PlaneResample& job) {
    return {job.geometry.boundsTop * 65536, (job.geometry.boundsBottom - 1) * 65536,
            job.geometry.boundsLeft * 65536, (job.geometry.boundsRight - 1) * 65536};
}

// A position [16.16] to the nearest 1/256 pixel [24.8], halfway up; never overflows. Truncating
// instead would take a position a few 65536ths short of a pixel for 255/256 of the pixel before.
constexpr int32_t toNearest256th(int32_t position) {
    return (position >> 8) + ((position >> 7) & 1);
}

void sampleNearest(const PlaneResample& job, const Limits& limits) {
    const MapEntry* entry = job.map;
    for (int32_t row = 0; row < job.geometry.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * job.destRowStride;
        for (int32_t column = 0; column < job.geometry.columns; ++column, ++entry) {
            int32_t y = std::clamp(entry->y, limits.yMin, limits.yMax);
            int32_t x = std::clamp(entry->x, limits.xMin, limits.xMax);
            // Halfway rounds down-right: floor(position + 0.5).
            ptrdiff_t i = (int64_t(y) + 0x8000) >> 16;
            ptrdiff_t j = (int64_t(x) + 0x8000) >> 16;
            *out = job.source[i * job.sourceRowStride + j * job.sourceColumnStep];
            out += job.destColumnStep;
        }
    }
}

void sampleBilinear(const PlaneResample& job, const Limits& limits) {
    // Everything in locals: the byte stores may alias anything, so fields read through `job`
    // would be read again after every pixel.
    const MapEntry* entry = job.map;
    const uint8_t* const source = job.source;
    const int32_t rows = job.geometry.rows, columns = job.geometry.columns;
    const int32_t yMin = limits.yMin, yMax = limits.yMax, xMin = limits.xMin, xMax = limits.xMax;
    const int32_t lastRow = job.geometry.boundsBottom - 1,
                  lastColumn = job.geometry.boundsRight - 1;
    const ptrdiff_t rowStride = job.sourceRowStride, columnStep = job.sourceColumnStep;
    const ptrdiff_t destRowStride = job.destRowStride, destColumnStep = job.destColumnStep;
    uint8_t* const dest = job.dest;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* out = dest + ptrdiff_t(row) * destRowStride;
        for (int32_t column = 0; column < columns; ++column, ++entry) {
            int32_t y = toNearest256th(std::min(std::max(entry->y, yMin), yMax)); // [24.8]
            int32_t x = toNearest256th(std::min(std::max(entry->x, xMin), xMax));
            int32_t i = y >> 8;
            int32_t j = x >> 8;
            int32_t fy = y & 0xFF; // [0.8]
            int32_t fx = x & 0xFF;
            // On the last row or column the neighbour is the pixel itself (its weight is 0).
            ptrdiff_t down = i < lastRow ? rowStride : 0;
            ptrdiff_t across = j < lastColumn ? columnStep : 0;
            const uint8_t* p = source + i * rowStride + j * columnStep;
            int32_t a = p[0], b = p[across], c = p[down], d = p[down + across];
            int32_t upper = a * 256 + (b - a) * fx; // [8.8]
            int32_t lower = c * 256 + (d - c) * fx;
            *out = uint8_t((upper * 256 + (lower - upper) * fy + 0x8000) >> 16);
            out += destColumnStep;
        }
    }
}

// Catmull-Rom weights of the four taps at -1, 0, 1, 2 for a fraction t in [0, 1).
void cubicWeights(float t, float weights[4]) {
    float t2 = t * t, t3 = t2 * t;
    weights[0] = 0.5f * (-t3 + 2 * t2 - t);
    weights[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    weights[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    weights[3] = 0.5f * (t3 - t2);
}

void sampleBicubic(const PlaneResample& job, const Limits& limits) {
    const MapEntry* entry = job.map;
    for (int32_t row = 0; row < job.geometry.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * job.destRowStride;
        for (int32_t column = 0; column < job.geometry.columns; ++column, ++entry) {
            int32_t y = std::clamp(entry->y, limits.yMin, limits.yMax);
            int32_t x = std::clamp(entry->x, limits.xMin, limits.xMax);
            // To the nearest 1/256 pixel, as bilinear takes it.
            y = toNearest256th(y);
            x = toNearest256th(x);
            int32_t i = y >> 8, j = x >> 8;
            float wy[4], wx[4];
            cubicWeights(float(y & 0xFF) / 256.0f, wy);
            cubicWeights(float(x & 0xFF) / 256.0f, wx);
            ptrdiff_t columnOffset[4];
            for (int k = 0; k < 4; ++k) {
                columnOffset[k] = ptrdiff_t(std::clamp(j - 1 + k, job.geometry.boundsLeft,
                                                       job.geometry.boundsRight - 1)) *
                                  job.sourceColumnStep;
            }
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t* line =
                    job.source + ptrdiff_t(std::clamp(i - 1 + k, job.geometry.boundsTop,
                                                      job.geometry.boundsBottom - 1)) *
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

// The positions are known ahead: fetching the source lines some taps early hides most of the
// latency of a distortion that reads far from where it writes. The offsets of a plan go on
// for AHEAD taps more (at offset 0), so the last taps need no test.
constexpr size_t AHEAD = 32;

// Weights of a tap as int16 pairs for a multiply-add: 256 - f in the low half, f in the high.
constexpr uint32_t weightPair(int32_t fraction) {
    return uint32_t(fraction) << 16 | uint32_t(256 - fraction);
}

// The window of positions [24.8] and where the upper-left pixel of a tap may lie. A tap never
// reaches past the last row or column: there it starts one pixel earlier with the full weight
// on the far side, unless the source is one pixel thick. In 1/256 pixel the clamp and the
// split into pixel and weight need no branch: the window's ends are whole pixels, so clamping
// before or after the shift agrees, and capping at the last upper-left pixel's end moves the
// last row's position to the row before with weight 256.
struct TapWindow {
    int32_t yMin, yMax, xMin, xMax; // [24.8]
    int32_t yCap, xCap;             // [24.8] last position with its own upper-left pixel
    int32_t rowStride, columnStep;  // offsets wrap as 32-bit values
};

TapWindow tapWindow(const PlaneResample& job) {
    const int32_t lastRow = job.geometry.boundsBottom - 1,
                  lastColumn = job.geometry.boundsRight - 1;
    const int32_t iMax = std::max(lastRow - 1, job.geometry.boundsTop);
    const int32_t jMax = std::max(lastColumn - 1, job.geometry.boundsLeft);
    return {job.geometry.boundsTop * 256,
            lastRow * 256,
            job.geometry.boundsLeft * 256,
            lastColumn * 256,
            iMax * 256 + 255,
            jMax * 256 + 255,
            job.sourceRowStride,
            job.sourceColumnStep};
}

inline void planTap(const MapEntry& entry, const TapWindow& w, int32_t& offset, uint64_t& weights) {
    int32_t y = std::min(std::max(toNearest256th(entry.y), w.yMin), w.yMax);
    int32_t x = std::min(std::max(toNearest256th(entry.x), w.xMin), w.xMax);
    int32_t i = std::min(y, w.yCap) >> 8, j = std::min(x, w.xCap) >> 8;
    offset = int32_t(uint32_t(i) * uint32_t(w.rowStride) + uint32_t(j) * uint32_t(w.columnStep));
    weights = uint64_t(weightPair(x - j * 256)) << 32 | weightPair(y - i * 256);
}

#if defined(__SSE2__)
// Low 32 bits of the lane products (the same for signed and unsigned lanes).
inline __m128i multiply32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// Pixel and weight of four positions [16.16], each to the nearest 1/256 pixel as
// toNearest256th(): positions [24.8] are below 2^23 in magnitude, so the clamps are exact in
// float.
inline void splitPositions(__m128i position, __m128 low, __m128 high, __m128 cap, __m128i& pixel,
                           __m128i& weights) {
    const __m128i nearest = _mm_add_epi32(
        _mm_srai_epi32(position, 8), _mm_and_si128(_mm_srai_epi32(position, 7), _mm_set1_epi32(1)));
    const __m128 clamped = _mm_max_ps(_mm_min_ps(_mm_cvtepi32_ps(nearest), high), low);
    pixel = _mm_srai_epi32(_mm_cvttps_epi32(_mm_min_ps(clamped, cap)), 8);
    const __m128i fraction = _mm_sub_epi32(_mm_cvttps_epi32(clamped), _mm_slli_epi32(pixel, 8));
    weights =
        _mm_add_epi32(_mm_slli_epi32(fraction, 16), _mm_sub_epi32(_mm_set1_epi32(256), fraction));
}
#endif

#if defined(__x86_64__)
#define AVX2 [[gnu::target("avx2")]]
// splitPositions() on eight positions.
AVX2 inline void splitPositions8(__m256i position, __m256 low, __m256 high, __m256 cap,
                                 __m256i& pixel, __m256i& weights) {
    const __m256i nearest =
        _mm256_add_epi32(_mm256_srai_epi32(position, 8),
                         _mm256_and_si256(_mm256_srai_epi32(position, 7), _mm256_set1_epi32(1)));
    const __m256 clamped = _mm256_max_ps(_mm256_min_ps(_mm256_cvtepi32_ps(nearest), high), low);
    pixel = _mm256_srai_epi32(_mm256_cvttps_epi32(_mm256_min_ps(clamped, cap)), 8);
    const __m256i fraction =
        _mm256_sub_epi32(_mm256_cvttps_epi32(clamped), _mm256_slli_epi32(pixel, 8));
    weights = _mm256_add_epi32(_mm256_slli_epi32(fraction, 16),
                               _mm256_sub_epi32(_mm256_set1_epi32(256), fraction));
}

// The taps of the entries eight at a time, as the SSE2 loop of planTaps works them out; returns
// how many it did.
AVX2 size_t planTapsAvx2(const MapEntry* map, size_t count, const TapWindow& w, int32_t* offsets,
                         uint64_t* weights) {
    const __m256 yLow = _mm256_set1_ps(float(w.yMin)), yHigh = _mm256_set1_ps(float(w.yMax));
    const __m256 xLow = _mm256_set1_ps(float(w.xMin)), xHigh = _mm256_set1_ps(float(w.xMax));
    const __m256 yCap = _mm256_set1_ps(float(w.yCap)), xCap = _mm256_set1_ps(float(w.xCap));
    const __m256i rowStride = _mm256_set1_epi32(w.rowStride);
    const __m256i columnStep = _mm256_set1_epi32(w.columnStep);
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 first =
            _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + k)));
        const __m256 second =
            _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + k + 4)));
        // The shuffles work within each half: entries 0 1 4 5 | 2 3 6 7, put back in order.
        const __m256i y = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0x88)), 0xD8);
        const __m256i x = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0xDD)), 0xD8);
        __m256i i, j, down, across;
        splitPositions8(y, yLow, yHigh, yCap, i, down);
        splitPositions8(x, xLow, xHigh, xCap, j, across);
        // The low 32 bits of the products: offsets wrap as in planTap.
        const __m256i offset =
            _mm256_add_epi32(_mm256_mullo_epi32(i, rowStride), _mm256_mullo_epi32(j, columnStep));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + k), offset);
        const __m256i low = _mm256_unpacklo_epi32(down, across);  // 0 1 | 4 5
        const __m256i high = _mm256_unpackhi_epi32(down, across); // 2 3 | 6 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + k),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + k + 4),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    return k;
}
#undef AVX2
#endif

// Works out the offset and weights of the tap of every map entry.
void planTaps(const PlaneResample& job, SamplePlan& plan) {
    const size_t count = job.geometry.entries();
    plan.offsets.assign(count + AHEAD, 0);
    plan.weights.resize(count);
    const TapWindow w = tapWindow(job);
    const MapEntry* map = job.map;
    int32_t* offsets = plan.offsets.data();
    uint64_t* weights = plan.weights.data();
    size_t k = 0;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        k = planTapsAvx2(map, count, w, offsets, weights);
    }
#endif
#if defined(__SSE2__)
    const __m128 yLow = _mm_set1_ps(float(w.yMin)), yHigh = _mm_set1_ps(float(w.yMax));
    const __m128 xLow = _mm_set1_ps(float(w.xMin)), xHigh = _mm_set1_ps(float(w.xMax));
    const __m128 yCap = _mm_set1_ps(float(w.yCap)), xCap = _mm_set1_ps(float(w.xCap));
    const __m128i rowStride = _mm_set1_epi32(w.rowStride);
    const __m128i columnStep = _mm_set1_epi32(w.columnStep);
    for (; k + 4 <= count; k += 4) {
        const __m128 first =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + k)));
        const __m128 second =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + k + 2)));
        const __m128i y = _mm_castps_si128(_mm_shuffle_ps(first, second, 0x88));
        const __m128i x = _mm_castps_si128(_mm_shuffle_ps(first, second, 0xDD));
        __m128i i, j, down, across;
        splitPositions(y, yLow, yHigh, yCap, i, down);
        splitPositions(x, xLow, xHigh, xCap, j, across);
        const __m128i offset = _mm_add_epi32(multiply32(i, rowStride), multiply32(j, columnStep));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + k), offset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + k), _mm_unpacklo_epi32(down, across));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + k + 2),
                         _mm_unpackhi_epi32(down, across));
    }
#endif
    for (; k < count; ++k) {
        planTap(map[k], w, offsets[k], weights[k]);
    }
}

// One tap of one plane at `p`: the same arithmetic as sampleBilinear.
inline uint8_t blend(const uint8_t* p, ptrdiff_t across, ptrdiff_t down, uint64_t weights) {
    const int32_t fy = int32_t(weights >> 16 & 0x1FF), fx = int32_t(weights >> 48);
    int32_t a = p[0], b = p[across], c = p[down], d = p[down + across];
    int32_t upper = a * 256 + (b - a) * fx; // [8.8]
    int32_t lower = c * 256 + (d - c) * fx;
    return uint8_t((upper * 256 + (lower - upper) * fy + 0x8000) >> 16);
}

#if defined(__SSE2__)
inline __m128i load32(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, 4);
    return _mm_cvtsi32_si128(value);
}

// Every plane of one tap of whole pixels of PLANES (3 or 4) bytes at once; writes four bytes
// (with 3 planes the fourth is junk that the next pixel overwrites). Reads the bytes from `p`
// to p + down + REACH. The sum a * (256 - fx) * (256 - fy) + ... is blend()'s whole fraction,
// rounded once, so the bytes are its.
template <int PLANES>
inline void blendPixel(const uint8_t* p, ptrdiff_t down, const uint64_t* weights, uint8_t* out) {
    __m128i top, bottom;
    if constexpr (PLANES == 4) {
        top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + down));
    } else {
        top = _mm_unpacklo_epi32(load32(p), load32(p + 3));
        bottom = _mm_unpacklo_epi32(load32(p + down), load32(p + down + 3));
    }
    const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights));
    const __m128i weightsDown = _mm_shuffle_epi32(pairs, 0x00);
    const __m128i weightsAcross = _mm_shuffle_epi32(pairs, 0x55);
    // Bytes a0 c0 a1 c1 ... b0 d0 b1 d1 ...: left pixel over right pixel, plane by plane.
    const __m128i rows = _mm_unpacklo_epi8(top, bottom);
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(rows, zero), weightsDown);
    const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(rows, zero), weightsDown);
    // Columns of [0..65280] moved down by 32768 fit int16 for the second multiply-add.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i columns = _mm_packs_epi32(_mm_sub_epi32(left, half), _mm_sub_epi32(right, half));
    const __m128i across = _mm_unpacklo_epi16(columns, _mm_unpackhi_epi64(columns, columns));
    __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(across, weightsAcross), _mm_set1_epi32(32768 * 256 + 0x8000));
    sum = _mm_srli_epi32(sum, 16);
    sum = _mm_packs_epi32(sum, sum);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out, &bytes, 4);
}
#endif

// All planes of every tap into `values` (taps x planes bytes, and 4 bytes of slack).
// `last`: offset of the last readable byte from `base`.
template <int PLANES>
void sampleAllPlanes(const SamplePlan& plan, const uint8_t* base, ptrdiff_t across, ptrdiff_t down,
                     int32_t planes, ptrdiff_t last, uint8_t* values) {
    const int32_t count = PLANES > 0 ? PLANES : planes;
    const size_t taps = plan.weights.size();
    const int32_t* offsets = plan.offsets.data();
    const uint64_t* weights = plan.weights.data();
    size_t k = 0;
#if defined(__SSE2__)
    if ((PLANES == 3 || PLANES == 4) && down >= 0 && across == PLANES) {
        // The wide loads reach a byte or two past the lower right pixel of a tap.
        constexpr ptrdiff_t REACH = PLANES == 4 ? 7 : 6;
        const ptrdiff_t wideEnd = last - REACH - down; // last offset a wide load may start at
        for (; k < taps; ++k, values += count) {
            const uint8_t* later = base + offsets[k + AHEAD];
            __builtin_prefetch(later);
            __builtin_prefetch(later + down);
            const uint8_t* p = base + offsets[k];
            if (offsets[k] <= wideEnd) [[likely]] {
                blendPixel<PLANES == 4 ? 4 : 3>(p, down, weights + k, values);
            } else {
                for (int32_t q = 0; q < count; ++q) {
                    values[q] = blend(p + q, across, down, weights[k]);
                }
            }
        }
        return;
    }
#endif
    (void)last;
    for (; k < taps; ++k, values += count) {
        const uint8_t* later = base + offsets[k + AHEAD];
        __builtin_prefetch(later);
        __builtin_prefetch(later + down);
        const uint8_t* p = base + offsets[k];
        for (int32_t q = 0; q < count; ++q) {
            values[q] = blend(p + q, across, down, weights[k]);
        }
    }
}

// Plane `plane` of the sampled pixels into the destination.
template <int PLANES>
void copyPlane(const PlaneResample& job, const uint8_t* values, int32_t planes) {
    const ptrdiff_t step = PLANES > 0 ? PLANES : planes;
    const ptrdiff_t destRowStride = job.destRowStride, destColumnStep = job.destColumnStep;
    const int32_t rows = job.geometry.rows, columns = job.geometry.columns;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * destRowStride;
        int32_t column = 0;
        if (destColumnStep == step) {
            // Four at a time: the byte stores may alias, so nothing else is read in between.
            for (; column + 4 <= columns; column += 4, out += 4 * step, values += 4 * step) {
                uint8_t a = values[0], b = values[step], c = values[2 * step], d = values[3 * step];
                out[0] = a;
                out[step] = b;
                out[2 * step] = c;
                out[3 * step] = d;
            }
        }
        for (; column < columns; ++column, out += destColumnStep, values += step) {
            *out = *values;
        }
    }
}

// Nearest sampling of every plane of whole pixels into `values` (map entries x planes).
template <int PLANES>
void nearestAllPlanes(const PlaneResample& job, const uint8_t* base, int32_t planes,
                      uint8_t* values) {
    const int32_t count = PLANES > 0 ? PLANES : planes;
    const Limits limits = limitsOf(job);
    const ptrdiff_t rowStride = job.sourceRowStride, columnStep = job.sourceColumnStep;
    const size_t entries = job.geometry.entries();
    const MapEntry* map = job.map;
    for (size_t k = 0; k < entries; ++k, values += count) {
        int32_t y = std::min(std::max(map[k].y, limits.yMin), limits.yMax);
        int32_t x = std::min(std::max(map[k].x, limits.xMin), limits.xMax);
        // Halfway rounds down-right, as sampleNearest does.
        ptrdiff_t i = (int64_t(y) + 0x8000) >> 16, j = (int64_t(x) + 0x8000) >> 16;
        const uint8_t* p = base + i * rowStride + j * columnStep;
        for (int32_t q = 0; q < count; ++q) {
            values[q] = p[q];
        }
    }
}

// The same, with the loop unrolled for the usual three and four planes.
void nearestAllPlanesOf(const PlaneResample& job, const uint8_t* base, int32_t planes,
                        uint8_t* values) {
    switch (planes) {
    case 3:
        nearestAllPlanes<3>(job, base, 3, values);
        break;
    case 4:
        nearestAllPlanes<4>(job, base, 4, values);
        break;
    default:
        nearestAllPlanes<0>(job, base, planes, values);
    }
}

// Bicubic sampling of every plane of whole pixels: the weights and clamped taps of a position
// once for all its planes, each plane summed in sampleBicubic's order, so its bytes.
void bicubicAllPlanes(const PlaneResample& job, const uint8_t* base, int32_t planes,
                      uint8_t* values) {
    const Limits limits = limitsOf(job);
    const size_t entries = job.geometry.entries();
    const MapEntry* map = job.map;
    for (size_t k = 0; k < entries; ++k, values += planes) {
        int32_t y = std::clamp(map[k].y, limits.yMin, limits.yMax);
        int32_t x = std::clamp(map[k].x, limits.xMin, limits.xMax);
        y = toNearest256th(y);
        x = toNearest256th(x);
        int32_t i = y >> 8, j = x >> 8;
        float wy[4], wx[4];
        cubicWeights(float(y & 0xFF) / 256.0f, wy);
        cubicWeights(float(x & 0xFF) / 256.0f, wx);
        ptrdiff_t columnOffset[4];
        const uint8_t* line[4];
        for (int m = 0; m < 4; ++m) {
            columnOffset[m] = ptrdiff_t(std::clamp(j - 1 + m, job.geometry.boundsLeft,
                                                   job.geometry.boundsRight - 1)) *
                              job.sourceColumnStep;
            line[m] = base + ptrdiff_t(std::clamp(i - 1 + m, job.geometry.boundsTop,
                                                  job.geometry.boundsBottom - 1)) *
                                 job.sourceRowStride;
        }
        for (int32_t q = 0; q < planes; ++q) {
            float sum = 0;
            for (int n = 0; n < 4; ++n) {
                float across = 0;
                for (int m = 0; m < 4; ++m) {
                    across += wx[m] * line[n][columnOffset[m] + q];
                }
                sum += wy[n] * across;
            }
            values[q] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

// Every plane of whole pixels sampled into `values` (map entries x planes) by the job's
// interpolation; bilinear reads the plan's taps, which must be made.
void sampleEveryPlane(const PlaneResample& job, const SamplePlan& plan, const uint8_t* base,
                      int32_t planes, uint8_t* values) {
    if (job.interpolation == Interpolation::nearest) {
        nearestAllPlanesOf(job, base, planes, values);
        return;
    }
    if (job.interpolation == Interpolation::bicubic) {
        bicubicAllPlanes(job, base, planes, values);
        return;
    }
    const TileGeometry& tile = job.geometry;
    const ptrdiff_t down = tile.boundsBottom - tile.boundsTop > 1 ? job.sourceRowStride : 0;
    const ptrdiff_t across = tile.boundsRight - tile.boundsLeft > 1 ? job.sourceColumnStep : 0;
    // Highest byte of the bounds' lower right pixel from base; a wide load reaches no further.
    // Only reckoned with rows going down in memory.
    const ptrdiff_t last = job.sourceRowStride > 0
                               ? ptrdiff_t(tile.boundsBottom - 1) * job.sourceRowStride +
                                     ptrdiff_t(tile.boundsRight) * planes - 1
                               : -1;
    switch (planes) {
    case 3:
        sampleAllPlanes<3>(plan, base, across, down, 3, last, values);
        break;
    case 4:
        sampleAllPlanes<4>(plan, base, across, down, 4, last, values);
        break;
    default:
        sampleAllPlanes<0>(plan, base, across, down, planes, last, values);
    }
}

} // namespace

void resamplePlanned(const PlaneResample& job, SamplePlan& plan, const PixelSource* pixels) {
    if (job.geometry.empty()) {
        return;
    }
    const bool wholePixels = pixels && pixels->planes > 1 &&
                             pixels->planes == job.sourceColumnStep && pixels->plane >= 0 &&
                             pixels->plane < pixels->planes;
    if (!wholePixels && job.interpolation != Interpolation::bilinear) {
        resamplePlane(job);
        return;
    }
    const SampleGeometry geometry{job.geometry, job.sourceRowStride, job.sourceColumnStep};
    size_t count = job.geometry.entries();
    bool same = geometry == plan.geometry && plan.map.size() == count &&
                std::memcmp(plan.map.data(), job.map, count * sizeof(MapEntry)) == 0;
    if (!same) {
        plan.map.assign(job.map, job.map + count);
        plan.geometry = geometry;
        plan.tapsMade = false;
        plan.pixelSource = nullptr;
    }
    if (job.interpolation == Interpolation::bilinear && !plan.tapsMade) {
        planTaps(job, plan);
        plan.tapsMade = true;
    }
    const ptrdiff_t down =
        job.geometry.boundsBottom - job.geometry.boundsTop > 1 ? job.sourceRowStride : 0;
    const ptrdiff_t across =
        job.geometry.boundsRight - job.geometry.boundsLeft > 1 ? job.sourceColumnStep : 0;
    if (wholePixels) {
        const int32_t planes = pixels->planes;
        if (plan.pixelSource != pixels->base || plan.pixelPlanes != planes ||
            plan.pixelInterpolation != job.interpolation) {
            plan.values.resize(count * size_t(planes) + 4);
            uint8_t* values = plan.values.data();
            const uint8_t* base = pixels->base;
            sampleEveryPlane(job, plan, base, planes, values);
            plan.pixelSource = base;
            plan.pixelPlanes = planes;
            plan.pixelInterpolation = job.interpolation;
        }
        const uint8_t* values = plan.values.data() + pixels->plane;
        switch (planes) {
        case 3:
            copyPlane<3>(job, values, 3);
            break;
        case 4:
            copyPlane<4>(job, values, 4);
            break;
        default:
            copyPlane<0>(job, values, planes);
        }
        return;
    }
    const uint8_t* const source = job.source;
    const int32_t* offset = plan.offsets.data();
    const uint64_t* weights = plan.weights.data();
    const ptrdiff_t destRowStride = job.destRowStride, destColumnStep = job.destColumnStep;
    for (int32_t row = 0; row < job.geometry.rows; ++row) {
        uint8_t* out = job.dest + ptrdiff_t(row) * destRowStride;
        for (int32_t column = 0; column < job.geometry.columns; ++column, ++offset, ++weights) {
            *out = blend(source + *offset, across, down, *weights);
            out += destColumnStep;
        }
    }
}

void resampleWholePixels(const PlaneResample& job, SamplePlan& plan) {
    const int32_t planes = job.sourceColumnStep;
    const TileGeometry& tile = job.geometry;
    if (tile.empty() || planes < 2 || job.destColumnStep != planes) {
        return;
    }
    // What the plan held is overwritten: resamplePlanned must not take it for its own.
    plan.map.clear();
    plan.geometry = {};
    plan.tapsMade = false;
    plan.pixelSource = nullptr;
    const size_t count = tile.entries();
    plan.values.resize(count * size_t(planes) + 4);
    uint8_t* values = plan.values.data();
    const uint8_t* base = job.source;
    if (job.interpolation == Interpolation::bilinear) {
        planTaps(job, plan);
    }
    sampleEveryPlane(job, plan, base, planes, values);
    const size_t rowBytes = size_t(tile.columns) * size_t(planes);
    for (int32_t row = 0; row < tile.rows; ++row) {
        std::memcpy(job.dest + ptrdiff_t(row) * job.destRowStride, values + size_t(row) * rowBytes,
                    rowBytes);
    }
}

Interpolation interpolationForOption(int16_t option) {
    switch (option) {
    case 0:
        return Interpolation::nearest;
    case 2:
        return Interpolation::bicubic;
    default:
        return Interpolation::bilinear;
    }
}

TileGeometry geometryOf(const ResampleRequest& request) {
    return {request.rows,         request.columns,    request.boundsTop,
            request.boundsBottom, request.boundsLeft, request.boundsRight};
}

void resamplePlane(const PlaneResample& job) {
    if (job.geometry.boundsBottom <= job.geometry.boundsTop ||
        job.geometry.boundsRight <= job.geometry.boundsLeft) {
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

} // namespace core
