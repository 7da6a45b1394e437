// The chunked loop with hand-written AVX2 products, eight lanes at a time; taken where the target
// is x86-64 and the processor has AVX2 (checked once at run time).
#include "engine/chunk_steps.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine::mapping {

#if defined(__x86_64__)

namespace {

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

struct Avx2Products {
    // Not inlined into the chunk driver, which is built for the baseline set until it is inlined
    // into run below; one call per chunk.
    template <Kind K, bool Masked, Frame F>
    [[gnu::target("avx2")]] static void apply(const RowSetup& setup, const Chunk& chunk,
                                              CoordinateEntry* out) {
        chunkProducts<K, Masked, F>(setup, chunk, out);
    }
};

template <Kind K, bool Masked, Frame F>
struct ChunkLoopAvx2 {
    [[gnu::target("avx2")]] static void run(const RowSetup& setup, const RippleTables& tables,
                                            int32_t firstColumn, int32_t columnStep, int32_t count,
                                            const uint8_t* maskRow, CoordinateEntry* out) {
        mapChunks<Avx2Products, K, Masked, F>(setup, tables, firstColumn, columnStep, count,
                                              maskRow, out);
    }
};

bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

} // namespace

RunFunction chunkLoopAvx2(Kind kind, bool masked, Frame frame) {
    if (!hasAvx2())
        return nullptr;
    return instanceFor<ChunkLoopAvx2, Frame::Square, Frame::Wide, Frame::Tall>(kind, masked, frame);
}

#else

RunFunction chunkLoopAvx2(Kind, bool, Frame) {
    return nullptr;
}

#endif

} // namespace engine::mapping
