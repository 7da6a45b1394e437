// Tiles of an 8-bit image with alpha sampled as plain planes where every pixel they read is
// opaque.
#include "core/opaque_tiles.h"

#include <cstddef>
#include <cstring>

namespace core {

namespace {

// Finds the rows of an image whose alpha is 255 throughout, so that a tile reading only such rows
// can be resampled with alpha as just another plane. markOpaqueRows sets a flag for each row of a
// range; once all rows are marked, countOpaqueRows turns the flags into running counts.
// samplesAsPlainPlanes then judges a tile from two of those counts, and samplePlainPlanes is for
// tiles it accepted. The row test takes alpha to be the last byte of each pixel.
bool rowOpaque(const uint8_t* row, int32_t width, int16_t planes) {
    if (planes == 4) {
        // The AND of all pixels has alpha 255 only when each has; the loop vectorises.
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t column = 0; column < width; ++column) {
            uint32_t pixel;
            std::memcpy(&pixel, row + size_t(column) * 4, 4);
            all &= pixel;
        }
        // Copied back to bytes so that index 3 is the fourth byte in memory, the alpha, whatever
        // the machine's byte order.
        uint8_t bytes[4];
        std::memcpy(bytes, &all, 4);
        return bytes[3] == 255;
    }
    uint8_t all = 255;
    for (int32_t column = 0; column < width; ++column) {
        all &= row[size_t(column) * size_t(planes) + size_t(planes - 1)];
    }
    return all == 255;
}

} // namespace

// `rows.opaque` must already have an entry for each row in the range; nothing is resized here.
void markOpaqueRows(const DeepImage& image, int32_t top, int32_t bottom, OpaqueRows& rows) {
    for (int32_t row = top; row < bottom; ++row) {
        rows.opaque[size_t(row)] =
            rowOpaque(image.pixels + size_t(row) * image.stride, image.width, image.planes);
    }
}

void countOpaqueRows(OpaqueRows& rows) {
    // Entry r counts the rows before r that are not opaque, hence one entry more than there are
    // rows. Flags 1, 0, 1 give 0, 0, 1, 1.
    rows.notOpaqueAbove.assign(rows.opaque.size() + 1, 0);
    for (size_t row = 0; row < rows.opaque.size(); ++row) {
        rows.notOpaqueAbove[row + 1] = rows.notOpaqueAbove[row] + (rows.opaque[row] ? 0 : 1);
    }
}

bool samplesAsPlainPlanes(const DeepImage& source, const DeepTile& tile, const OpaqueRows& rows) {
    if (source.bytesPerSample != 1 || source.planes < 2 || source.alphaPlane != source.planes - 1 ||
        tile.interpolation == Interpolation::bicubic) {
        return false;
    }
    // Added in 64 bits, so that a large origin plus its bound cannot overflow before the range
    // check.
    const int64_t top = int64_t(tile.originRow) + tile.geometry.boundsTop;
    const int64_t bottom = int64_t(tile.originRow) + tile.geometry.boundsBottom;
    // `bottom` may equal the number of rows, the last index of the counts. If the counts were
    // never made, the table is empty and every tile is refused.
    if (top < 0 || bottom <= top || bottom >= int64_t(rows.notOpaqueAbove.size())) {
        return false;
    }
    // Equal counts mean no row in [top, bottom) is other than opaque. With counts 0, 0, 1, 1, rows
    // [2, 3) pass (1 and 1) and rows [0, 2) do not (0 and 1).
    return rows.notOpaqueAbove[size_t(bottom)] == rows.notOpaqueAbove[size_t(top)];
}

void samplePlainPlanes(const DeepImage& source, const DeepImage& dest, const DeepTile& tile,
                       SamplePlan& plan) {
    // One byte per sample, so the plane count is also the pixel size. It is used for `dest` too,
    // which must have the same planes as the source.
    const size_t pixelBytes = size_t(source.planes);
    const uint8_t* origin = source.pixels + size_t(tile.originRow) * source.stride +
                            size_t(tile.originColumn) * pixelBytes;
    uint8_t* out =
        dest.pixels + size_t(tile.destRow) * dest.stride + size_t(tile.destColumn) * pixelBytes;
    const PlaneResample job{tile.map,
                            origin,
                            out,
                            tile.geometry,
                            int32_t(source.stride),
                            source.planes,
                            int32_t(dest.stride),
                            source.planes,
                            tile.interpolation};
    if (source.planes > 1) {
        resampleWholePixels(job, plan);
        return;
    }
    resamplePlanned(job, plan);
}

} // namespace core
