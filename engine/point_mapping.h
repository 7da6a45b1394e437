// The per-point source-coordinate mapping of the three modes, for the filter's tiles and the
// live preview's grid alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// One CoordinateMap entry: the source position of a destination pixel in the selection frame.
struct CoordinateEntry {
    int32_t y; // offset 0: source row [16.16]
    int32_t x; // offset 4: source column [16.16]
};
static_assert(sizeof(CoordinateEntry) == 8);
static_assert(offsetof(CoordinateEntry, y) == 0);
static_assert(offsetof(CoordinateEntry, x) == 4);

// The selection as the mapping sees it.
struct MappingGeometry {
    int32_t selectionWidth;
    int32_t selectionHeight;
    int32_t centreX;       // ripple centre column [pixels]
    int32_t centreY;       // ripple centre row [pixels]
    int32_t widthToHeight; // selectionWidth / selectionHeight [16.16]
    int32_t heightToWidth; // selectionHeight / selectionWidth [16.16]
};

// The run's tables in native memory. A table the mode needs that is missing (empty, or shorter
// than its fixed size) makes every point map to itself, as does a mode other than 0, 1 or 2.
struct RippleTables {
    int16_t mode;
    std::span<const int32_t> ripple;     // mode 0 sine [2.30], 1 scale, 2 displacement [16.16]
    std::span<const int32_t> cosine;     // mode 0 cosine [2.30], 4097 entries
    std::span<const int16_t> angleIndex; // mode 0 sine/cosine index per distance index
};

// Writes out[k] for the point (row, firstColumn + k x columnStep), k = 0 to count - 1, all in
// the selection frame. maskRow holds the mask bytes of that row indexed by column, or is null
// when the mask is not in use. The mode and the mask are settled once per call.
void mapPoints(const MappingGeometry& geometry, const RippleTables& tables, int32_t row,
               int32_t firstColumn, int32_t columnStep, int32_t count, const uint8_t* maskRow,
               CoordinateEntry* out);

// The loops mapPoints can take, all giving the same bits: the plain per-point loop, the
// chunked one for the baseline instruction set, and the chunked one for AVX2 (where the
// processor has it, else the baseline one). mapPoints takes the fastest.
enum class MappingPath { Scalar, Vector, Avx2 };
void mapPointsBy(MappingPath path, const MappingGeometry& geometry, const RippleTables& tables,
                 int32_t row, int32_t firstColumn, int32_t columnStep, int32_t count,
                 const uint8_t* maskRow, CoordinateEntry* out);

} // namespace engine
