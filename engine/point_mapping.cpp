// The per-point formula of the three modes: one loop per mode, mask and frame chosen once per
// row, as plain per-point loops and as chunked ones that run as vector code.
#include "engine/point_mapping.h"

#include "engine/distance.h"
#include "engine/ripple_profile.h"
#include "fixmath/inline.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZEDOVA_AVX2 1 // the chunked loops with hand-written AVX2 products, taken at run time
#else
#define ZEDOVA_AVX2 0
#endif

namespace engine {

namespace {

// The wide path's products in place: the narrow path gives the same bits for every product
// the mapping forms (they differ only in one overflowed FIXMUL case), and the loop then reads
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

// The centre plus a mapped offset. Only selections over 2896 pixels a side can leave 32 bits
// here; the position then sticks to the nearest representable one instead of wrapping.
inline int32_t place(int64_t centre, int32_t offset) {
    return int32_t(std::clamp<int64_t>(centre + offset, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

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

template <Kind K, bool Masked, Frame F>
void mapRun(const RowSetup& rowSetup, const RippleTables& tables, int32_t firstColumn,
            int32_t columnStep, int32_t count, const uint8_t* maskRow, CoordinateEntry* out) {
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

// The vector path of the frames below HUGE_SIDE: a row goes in chunks of CHUNK points, each
// through a few plain loops (distance indices, table entries, products) that the compiler turns
// into vector code where the target has it. Same bits as mapRun for every point.
constexpr int32_t CHUNK = 64;

// One chunk's intermediate values, index k for the point firstColumn + k x columnStep.
struct Chunk {
    alignas(32) int32_t dx[CHUNK];     // normalised column offset [16.16]
    alignas(32) int32_t index[CHUNK];  // distance index, clamped to the table; mode 0 then angle
    alignas(32) int32_t first[CHUNK];  // sine, scale or displacement
    alignas(32) int32_t second[CHUNK]; // cosine (mode 0)
    alignas(32) uint8_t mask[CHUNK];   // the points' mask bytes, 0 past the run's end
    alignas(32) CoordinateEntry out[CHUNK]; // a short run's entries before they are copied out
};

// scaledProduct of fixmath::wide, its two parts combined while still 64 bits wide so that
// vector code narrows the lanes once; the same bits.
inline int32_t laneProduct(int32_t a, int32_t b, int scale) {
    int64_t product = int64_t(a) * b;
    if (product < 0)
        product += (int64_t(1) << scale) - 1;
    const uint64_t bits = uint64_t(product);
    return int32_t(uint32_t(((bits >> scale) & 0x7FFFFFFFu) | ((bits >> 32) & 0x80000000u)));
}
inline int32_t laneFixMul(int32_t a, int32_t b) {
    return laneProduct(a, b, 16);
}
inline int32_t laneFracMul(int32_t a, int32_t b) {
    return laneProduct(a, b, 30);
}

// All CHUNK indices, also those past the run's end (plain arithmetic, nothing read). The
// radicand of two offsets below 2^18 in eighths is below 2^37: each square and the sum are exact
// doubles, so the root and its floor are those of the 64-bit radicand in distanceIndex.
template <Frame F>
[[gnu::always_inline]] inline void chunkIndices(const RowSetup& setup, uint32_t firstColumn,
                                                uint32_t columnStep, Chunk& chunk) {
    const double dyIndex = setup.dyIndex;
    const double dySquare = dyIndex * dyIndex;
    const int32_t lastIndex = setup.lastIndex;
    const uint32_t offset = firstColumn - uint32_t(setup.centreX);
    for (int32_t k = 0; k < CHUNK; ++k) {
        // wholeFixed of the column's offset: its low 16 bits moved up, modulo 2^32
        int32_t dx = int32_t((offset + uint32_t(k) * columnStep) << 16);
        if constexpr (F == Frame::Tall)
            dx = laneFixMul(dx, setup.normaliseX);
        chunk.dx[k] = dx;
        const double a = double(dx >> 13);
        chunk.index[k] = std::min(int32_t(std::sqrt(a * a + dySquare)), lastIndex);
    }
}

// The table entries of all CHUNK points: every index is inside its table, so the points past
// the run's end read harmless entries.
template <Kind K, bool Masked>
[[gnu::always_inline]] inline void chunkEntries(const RippleTables& tables, Chunk& chunk) {
    const int32_t* ripple = tables.ripple.data();
    if constexpr (K == Kind::Around) {
        const int16_t* angleIndex = tables.angleIndex.data();
        const int32_t* cosine = tables.cosine.data();
        for (int32_t k = 0; k < CHUNK; ++k) {
            int32_t p = angleIndex[chunk.index[k]];
            // FIXMUL(p << 16, m << 8) is p x (m << 8) exactly: that product of a 16-bit entry
            // and a weight below 2^16 fits 32 bits, and the one scaled by 2^16 leaves no
            // fraction to round.
            if constexpr (Masked)
                p = int32_t(uint32_t(p * (int32_t(chunk.mask[k]) << 8)) >> 16);
            p = std::min(p, ROTATION_ENTRIES - 1);
            chunk.first[k] = ripple[p];
            chunk.second[k] = cosine[p];
        }
    } else {
        for (int32_t k = 0; k < CHUNK; ++k)
            chunk.first[k] = ripple[chunk.index[k]];
    }
}

// The mapped positions of the whole chunk into out, the formula of mapRun.
template <Kind K, bool Masked, Frame F>
[[gnu::always_inline]] inline void chunkProducts(const RowSetup& setup, const Chunk& chunk,
                                                 CoordinateEntry* out) {
    const int32_t dy = setup.dy;
    const int32_t centreY = int32_t(setup.centreYFixed);
    const int32_t centreX = int32_t(setup.centreXFixed);
    for (int32_t k = 0; k < CHUNK; ++k) {
        const int32_t dx = chunk.dx[k];
        const int32_t weight = int32_t(chunk.mask[k]) << 8; // m as the Fixed m / 256
        int32_t nx = 0;
        int32_t ny = 0;
        if constexpr (K == Kind::Around) {
            const int32_t s = chunk.first[k];
            const int32_t c = chunk.second[k];
            nx = wrapSub(laneFracMul(dx, c), laneFracMul(dy, s));
            ny = wrapAdd(laneFracMul(dx, s), laneFracMul(dy, c));
        } else if constexpr (K == Kind::Out) {
            int32_t scale = chunk.first[k];
            if constexpr (Masked) // the weight pulls the scale towards 1.0
                scale = wrapAdd(laneFixMul(wrapSub(scale, FIXED_ONE), weight), FIXED_ONE);
            nx = laneFixMul(dx, scale);
            ny = laneFixMul(dy, scale);
        } else {
            int32_t shift = chunk.first[k];
            if constexpr (Masked)
                shift = laneFixMul(weight, shift);
            nx = wrapAdd(dx, shift);
            ny = wrapAdd(dy, shift);
        }
        if constexpr (F == Frame::Wide)
            ny = laneFixMul(ny, setup.restoreY);
        if constexpr (F == Frame::Tall)
            nx = laneFixMul(nx, setup.restoreX);
        out[k].y = wrapAdd(centreY, ny);
        out[k].x = wrapAdd(centreX, nx);
    }
}

#if ZEDOVA_AVX2
// The same products on eight lanes at a time with AVX2, for mapChunksAvx2.
namespace avx2 {

#define LANES [[gnu::target("avx2"), gnu::always_inline]] inline

// scaledProduct of each pair of lanes: the even lanes' 64-bit products in place, the odd ones'
// from the lanes moved down; each product rounded up by 2^scale - 1 when negative, then bits
// scale + 30 .. scale of it and its sign bit put back into its own 32-bit lane. When the caller
// knows that every scaled product fits 32 bits (Fits), bit 31 is already the sign.
template <int Scale, bool Fits>
LANES __m256i product(__m256i a, __m256i b) {
    const __m256i bias = _mm256_set1_epi64x((int64_t(1) << Scale) - 1);
    const __m256i even = _mm256_mul_epi32(a, b);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    // blendv picks by bit 63 of each 64-bit lane: the sign of the product
    const __m256i evenSum = _mm256_castpd_si256(_mm256_blendv_pd(
        _mm256_castsi256_pd(even), _mm256_castsi256_pd(_mm256_add_epi64(even, bias)),
        _mm256_castsi256_pd(even)));
    const __m256i oddSum = _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(odd), _mm256_castsi256_pd(_mm256_add_epi64(odd, bias)),
                         _mm256_castsi256_pd(odd)));
    const __m256i bits = _mm256_blend_epi32(_mm256_srli_epi64(evenSum, Scale),
                                            _mm256_slli_epi64(oddSum, 32 - Scale), 0xAA);
    if constexpr (Fits)
        return bits;
    const __m256i signs = _mm256_blend_epi32(_mm256_srli_epi64(evenSum, 32), oddSum, 0xAA);
    const __m256i top = _mm256_set1_epi32(int32_t(0x80000000u));
    return _mm256_or_si256(_mm256_andnot_si256(top, bits), _mm256_and_si256(top, signs));
}

template <bool Fits>
LANES __m256i fixMul(__m256i a, __m256i b) {
    return product<16, Fits>(a, b);
}
template <bool Fits>
LANES __m256i fracMul(__m256i a, __m256i b) {
    return product<30, Fits>(a, b);
}

LANES __m256i load(const int32_t* from) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(from));
}

// chunkProducts, eight points at a time.
template <Kind K, bool Masked, Frame F, bool Fits>
LANES void chunkProductsBy(const RowSetup& setup, const Chunk& chunk, CoordinateEntry* out) {
    const __m256i dy = _mm256_set1_epi32(setup.dy);
    const __m256i centreY = _mm256_set1_epi32(int32_t(setup.centreYFixed));
    const __m256i centreX = _mm256_set1_epi32(int32_t(setup.centreXFixed));
    const __m256i restoreY = _mm256_set1_epi32(setup.restoreY);
    const __m256i restoreX = _mm256_set1_epi32(setup.restoreX);
    const __m256i one = _mm256_set1_epi32(FIXED_ONE);
    for (int32_t k = 0; k < CHUNK; k += 8) {
        const __m256i dx = load(chunk.dx + k);
        __m256i weight = _mm256_setzero_si256();
        if constexpr (Masked)
            weight = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                           reinterpret_cast<const __m128i*>(chunk.mask + k))),
                                       8);
        __m256i nx, ny;
        if constexpr (K == Kind::Around) {
            const __m256i s = load(chunk.first + k);
            const __m256i c = load(chunk.second + k);
            nx = _mm256_sub_epi32(fracMul<Fits>(dx, c), fracMul<Fits>(dy, s));
            ny = _mm256_add_epi32(fracMul<Fits>(dx, s), fracMul<Fits>(dy, c));
        } else if constexpr (K == Kind::Out) {
            __m256i scale = load(chunk.first + k);
            if constexpr (Masked)
                scale = _mm256_add_epi32(fixMul<true>(_mm256_sub_epi32(scale, one), weight), one);
            nx = fixMul<Fits>(dx, scale);
            ny = fixMul<Fits>(dy, scale);
        } else {
            __m256i shift = load(chunk.first + k);
            if constexpr (Masked)
                shift = fixMul<true>(weight, shift);
            nx = _mm256_add_epi32(dx, shift);
            ny = _mm256_add_epi32(dy, shift);
        }
        if constexpr (F == Frame::Wide)
            ny = fixMul<Fits>(ny, restoreY);
        if constexpr (F == Frame::Tall)
            nx = fixMul<Fits>(nx, restoreX);
        const __m256i y = _mm256_add_epi32(centreY, ny);
        const __m256i x = _mm256_add_epi32(centreX, nx);
        // (y, x) pairs in point order: the unpacks pair points 0 1 4 5 and 2 3 6 7
        const __m256i low = _mm256_unpacklo_epi32(y, x);
        const __m256i high = _mm256_unpackhi_epi32(y, x);
        auto* to = reinterpret_cast<__m256i*>(out + k);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
}

// The largest magnitude of CHUNK values, 2^31 for INT32_MIN.
LANES uint64_t largestMagnitude(const int32_t* values) {
    __m256i largest = _mm256_setzero_si256();
    for (int32_t k = 0; k < CHUNK; k += 8)
        largest = _mm256_max_epu32(largest, _mm256_abs_epi32(load(values + k)));
    __m128i half =
        _mm_max_epu32(_mm256_castsi256_si128(largest), _mm256_extracti128_si256(largest, 1));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(half));
}

// Whether every scaled product of the chunk fits 32 bits. The weighted ones always do (a weight
// below 2^16 times any 32-bit value is below 2^47), the undoing of the normalisation does by a
// ratio from 0 to 1.0, the others by the bounds of their operands: |product| < 2^(scale + 31).
template <Kind K, bool Masked, Frame F>
LANES bool productsFit(const RowSetup& setup, const Chunk& chunk) {
    const int32_t restore = F == Frame::Wide ? setup.restoreY : setup.restoreX;
    if ((F == Frame::Wide || F == Frame::Tall) && (restore < 0 || restore > FIXED_ONE))
        return false;
    if constexpr (K == Kind::Pond)
        return true;
    const uint64_t dy = setup.dy < 0 ? 0u - uint32_t(setup.dy) : uint32_t(setup.dy);
    const uint64_t offset = std::max(largestMagnitude(chunk.dx), dy);
    uint64_t entry = largestMagnitude(chunk.first);
    if constexpr (K == Kind::Around) {
        entry = std::max(entry, largestMagnitude(chunk.second));
        return offset * entry < uint64_t(1) << 61;
    }
    // The weight moves a scale k to at most |k - 1.0| + 1.0, a 32-bit magnitude at most 2^31.
    if constexpr (Masked)
        entry = std::min<uint64_t>(entry + 2 * FIXED_ONE, uint64_t(1) << 31);
    return offset * entry < uint64_t(1) << 47;
}

template <Kind K, bool Masked, Frame F>
LANES void chunkProducts(const RowSetup& setup, const Chunk& chunk, CoordinateEntry* out) {
    if (productsFit<K, Masked, F>(setup, chunk))
        chunkProductsBy<K, Masked, F, true>(setup, chunk, out);
    else
        chunkProductsBy<K, Masked, F, false>(setup, chunk, out);
}

#undef LANES

} // namespace avx2
#endif

// Everything of chunk `done` (points done to done + CHUNK - 1 of the run) up to the products;
// returns how many of its points the run holds.
template <Kind K, bool Masked, Frame F>
[[gnu::always_inline]] inline int32_t prepareChunk(const RowSetup& setup,
                                                   const RippleTables& tables, int32_t firstColumn,
                                                   int32_t columnStep, int32_t count, int32_t done,
                                                   const uint8_t* maskRow, Chunk& chunk) {
    const int32_t column = firstColumn + done * columnStep;
    const int32_t points = std::min(CHUNK, count - done);
    chunkIndices<F>(setup, uint32_t(column), uint32_t(columnStep), chunk);
    if constexpr (Masked) {
        if (points < CHUNK)
            std::memset(chunk.mask, 0, sizeof chunk.mask);
        const uint8_t* maskBytes = maskRow + column;
        if (columnStep == 1) {
            for (int32_t k = 0; k < points; ++k)
                chunk.mask[k] = maskBytes[k];
        } else {
            for (int32_t k = 0; k < points; ++k)
                chunk.mask[k] = maskBytes[k * columnStep];
        }
    }
    chunkEntries<K, Masked>(tables, chunk);
    return points;
}

// A full chunk's entries go straight to the run's; a short one's through chunk.out.
#define MAP_CHUNKS(products)                                                                       \
    const RowSetup setup = rowSetup;                                                               \
    Chunk chunk;                                                                                   \
    for (int32_t done = 0; done < count; done += CHUNK) {                                          \
        const int32_t points = prepareChunk<K, Masked, F>(setup, tables, firstColumn, columnStep,  \
                                                          count, done, maskRow, chunk);            \
        products<K, Masked, F>(setup, chunk, points == CHUNK ? out + done : chunk.out);            \
        if (points < CHUNK)                                                                        \
            std::memcpy(out + done, chunk.out, size_t(points) * sizeof(CoordinateEntry));          \
    }

template <Kind K, bool Masked, Frame F>
void mapChunksBaseline(const RowSetup& rowSetup, const RippleTables& tables, int32_t firstColumn,
                       int32_t columnStep, int32_t count, const uint8_t* maskRow,
                       CoordinateEntry* out) {
    MAP_CHUNKS(chunkProducts)
}

#if ZEDOVA_AVX2
template <Kind K, bool Masked, Frame F>
[[gnu::target("avx2")]] void mapChunksAvx2(const RowSetup& rowSetup, const RippleTables& tables,
                                           int32_t firstColumn, int32_t columnStep, int32_t count,
                                           const uint8_t* maskRow, CoordinateEntry* out) {
    MAP_CHUNKS(avx2::chunkProducts)
}
#endif

#undef MAP_CHUNKS

using RunFunction = void (*)(const RowSetup&, const RippleTables&, int32_t, int32_t, int32_t,
                             const uint8_t*, CoordinateEntry*);

#if ZEDOVA_AVX2
bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

// The per-point loop for the frames the vector path covers, or mapRun for Huge.
template <Kind K, bool Masked, Frame F>
RunFunction pickPath(MappingPath path) {
    if constexpr (F != Frame::Huge) {
#if ZEDOVA_AVX2
        if (path == MappingPath::Avx2 && hasAvx2())
            return &mapChunksAvx2<K, Masked, F>;
#endif
        if (path != MappingPath::Scalar)
            return &mapChunksBaseline<K, Masked, F>;
    }
    return &mapRun<K, Masked, F>;
}

template <Kind K, bool Masked>
RunFunction pickFrame(Frame frame, MappingPath path) {
    switch (frame) {
    case Frame::Square:
        return pickPath<K, Masked, Frame::Square>(path);
    case Frame::Wide:
        return pickPath<K, Masked, Frame::Wide>(path);
    case Frame::Tall:
        return pickPath<K, Masked, Frame::Tall>(path);
    default:
        return pickPath<K, Masked, Frame::Huge>(path);
    }
}

template <Kind K>
RunFunction pick(bool masked, Frame frame, MappingPath path) {
    return masked ? pickFrame<K, true>(frame, path) : pickFrame<K, false>(frame, path);
}

// The loop for the mode, or the unmoved one when the mode is unknown or a table it reads is
// missing: nothing is then read from a table.
RunFunction chooseRun(const RippleTables& tables, int32_t lastIndex, bool masked, Frame frame,
                      MappingPath path) {
    const bool profile = lastIndex >= 0 && tables.ripple.size() > size_t(lastIndex);
    switch (tables.mode) {
    case MODE_AROUND:
        if (tables.ripple.size() >= size_t(ROTATION_ENTRIES) &&
            tables.cosine.size() >= size_t(ROTATION_ENTRIES) && !tables.angleIndex.empty())
            return pick<Kind::Around>(masked, frame, path);
        break;
    case MODE_OUT:
        if (profile)
            return pick<Kind::Out>(masked, frame, path);
        break;
    case MODE_POND:
        if (profile)
            return pick<Kind::Pond>(masked, frame, path);
        break;
    default:
        break;
    }
    return &mapRun<Kind::Unmoved, false, Frame::Square>;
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
    chooseRun(tables, setup.lastIndex, maskRow != nullptr, frame,
              path)(setup, tables, firstColumn, columnStep, count, maskRow, out);
}

} // namespace engine
