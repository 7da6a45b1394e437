// Resampling all planes of an image at its real depth (8 or 16 bits) through one tile's
// coordinate map, colour weighted by alpha: the host's own sampling of the module's tiles.
#pragma once

#include "core/host_records.h"
#include "core/resample.h"

#include <cstddef>
#include <cstdint>

namespace core {

// Interleaved planes of `bytesPerSample` (1, or 2 for native uint16) each.
struct DeepImage {
    uint8_t* pixels = nullptr;
    size_t stride = 0; // [bytes]
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    int16_t bytesPerSample = 1;
    int16_t alphaPlane = -1; // the plane colour is weighted by; -1: none
};

// One tile: the map's frame has its origin at pixel (originRow, originColumn) of the source;
// results land at pixel (destRow, destColumn) of the destination onwards.
struct DeepTile {
    const MapEntry* map = nullptr; // geometry.entries() of them
    TileGeometry geometry;
    int32_t originRow = 0;
    int32_t originColumn = 0;
    int32_t destRow = 0;
    int32_t destColumn = 0;
    Interpolation interpolation = Interpolation::bilinear;
};

// Samples every plane of the tile. Positions are those of resamplePlane: nearest rounds half
// up; bilinear and bicubic (Catmull-Rom) take the clamped position to the nearest 1/256 pixel.
// With an alpha plane, each colour plane is the alpha-weighted mean of its taps,
//   colour = (sum w*a*c + sum w*a / 2) / sum w*a   (integer division; float for bicubic),
// so transparent taps lend no colour; where every tap is transparent the colour is the plain
// mean. The alpha plane and images without one are sampled as resamplePlane samples a plane.
// The caller has checked that the tile lies inside both images.
void resampleDeepTile(const DeepImage& source, const DeepImage& dest, const DeepTile& tile);

} // namespace core
