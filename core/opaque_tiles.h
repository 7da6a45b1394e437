// Tiles of an 8-bit image with alpha that may be sampled as plain planes: where every pixel a
// tile can read is opaque, weighting colour by alpha changes no byte of a nearest or bilinear
// sample, so the tile takes the plane sampler's faster path.
#pragma once

#include "core/deep_resample.h"
#include "core/resample.h"

#include <cstdint>
#include <vector>

namespace core {

// Which rows of an image are opaque: alpha 255 in every pixel.
struct OpaqueRows {
    std::vector<uint8_t> opaque;         // a byte a row: 1 when opaque
    std::vector<int32_t> notOpaqueAbove; // a count a row, and one more: rows above not opaque
};

// Marks rows [top, bottom) of `image` (8-bit samples, alpha its last plane) in `rows.opaque`,
// which has a byte for every row. Bands of rows apart may be marked at once on several threads.
void markOpaqueRows(const DeepImage& image, int32_t top, int32_t bottom, OpaqueRows& rows);

// Once every row is marked: the counts samplesAsPlainPlanes asks.
void countOpaqueRows(OpaqueRows& rows);

// True when samplePlainPlanes gives the tile resampleDeepTile's bytes: 8-bit samples, alpha the
// last plane, nearest or bilinear, and every row of the tile's bounds opaque. With every tap's
// alpha A, bilinear's weighted sum over the weights w (of 65536) is
//   (sum w*A*c + A*65536 / 2) / (A*65536) = (A * (sum w*c + 32768)) / (A * 65536),
// the plain sum rounded the same way; nearest weights nothing. Bicubic's float quotient
// rounds apart from the plain sum, so it stays weighted.
bool samplesAsPlainPlanes(const DeepImage& source, const DeepTile& tile, const OpaqueRows& rows);

// Every plane of the tile from `source` into `dest` (8-bit, same planes) as service 16
// samples a plane, all planes of whole pixels in one pass.
void samplePlainPlanes(const DeepImage& source, const DeepImage& dest, const DeepTile& tile,
                       SamplePlan& plan);

} // namespace core
