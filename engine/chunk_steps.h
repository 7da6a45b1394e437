// The chunked loops' shared steps: a row goes in chunks of CHUNK points, each through a few plain
// loops (distance indices, table entries, products) that the compiler turns into vector code
// where the target has it. The frames below HUGE_SIDE only; the same bits as the per-point loop
// for every point. Internal to engine/.
#pragma once

#include "engine/mapping_loops.h"
#include "engine/ripple_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::mapping {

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
            dx = fixMul(dx, setup.normaliseX);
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

// The row's chunks through Products::apply<K, Masked, F>(setup, chunk, out), the one step the
// chunked loops do their own way. A full chunk's entries go straight to the run's, a short
// one's through chunk.out. Always inline, so that the caller's instruction set builds it all.
template <class Products, Kind K, bool Masked, Frame F>
[[gnu::always_inline]] inline void mapChunks(const RowSetup& rowSetup, const RippleTables& tables,
                                             int32_t firstColumn, int32_t columnStep, int32_t count,
                                             const uint8_t* maskRow, CoordinateEntry* out) {
    const RowSetup setup = rowSetup;
    Chunk chunk;
    for (int32_t done = 0; done < count; done += CHUNK) {
        const int32_t points = prepareChunk<K, Masked, F>(setup, tables, firstColumn, columnStep,
                                                          count, done, maskRow, chunk);
        Products::template apply<K, Masked, F>(setup, chunk,
                                               points == CHUNK ? out + done : chunk.out);
        if (points < CHUNK)
            std::memcpy(out + done, chunk.out, size_t(points) * sizeof(CoordinateEntry));
    }
}

} // namespace engine::mapping
