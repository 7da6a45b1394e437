// Sampling one image plane at the source positions of a coordinate map.
#pragma once

#include "core/host_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

enum class Interpolation : int16_t { nearest = 0, bilinear = 1, bicubic = 2 };

// One tile of a coordinate map as every sampler takes it, at either depth: rows x columns map
// entries (row-major) are positions in a source frame whose valid rows are boundsTop to
// boundsBottom - 1 and valid columns boundsLeft to boundsRight - 1; positions beyond take the
// nearest edge pixel.
struct TileGeometry {
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t boundsTop = 0;
    int32_t boundsBottom = 0;
    int32_t boundsLeft = 0;
    int32_t boundsRight = 0;

    // Constructors, so that a list of numbers meant for the fields beside it never fills it.
    constexpr TileGeometry() = default;
    constexpr TileGeometry(int32_t rows, int32_t columns, int32_t boundsTop, int32_t boundsBottom,
                           int32_t boundsLeft, int32_t boundsRight)
        : rows(rows), columns(columns), boundsTop(boundsTop), boundsBottom(boundsBottom),
          boundsLeft(boundsLeft), boundsRight(boundsRight) {}

    bool operator==(const TileGeometry&) const = default;
    size_t entries() const { return size_t(rows) * size_t(columns); }
    // No entry, or no source pixel to sample: nothing to do.
    bool empty() const {
        return rows <= 0 || columns <= 0 || boundsBottom <= boundsTop || boundsRight <= boundsLeft;
    }
};

// The geometry a service 16 request gives.
TileGeometry geometryOf(const ResampleRequest& request);

// One plane to resample, in native memory. Source pixel (i, j) of the frame lies at
// source + i * sourceRowStride + j * sourceColumnStep.
struct PlaneResample {
    const MapEntry* map; // geometry.entries() of them
    const uint8_t* source;
    uint8_t* dest;
    TileGeometry geometry;
    int32_t sourceRowStride;
    int32_t sourceColumnStep;
    int32_t destRowStride;
    int32_t destColumnStep;
    Interpolation interpolation;
};

// Fills every destination byte. Does nothing when the bounds hold no pixel.
void resamplePlane(const PlaneResample& job);

// What of a job, besides the map, the plan's positions and weights depend on.
struct SampleGeometry {
    TileGeometry tile;
    int32_t sourceRowStride = 0;
    int32_t sourceColumnStep = 0;

    bool operator==(const SampleGeometry&) const = default;
};

// Sampling decoded once per map: the planes of one tile come one request each with the same
// map, so the bilinear positions, clamps and weights (and, for whole pixels, the samples of
// every plane in any interpolation) are worked out for the first plane and used again while
// the map's bytes and the geometry stay the same. Results equal resamplePlane's.
struct SamplePlan {
    std::vector<MapEntry> map; // the map everything below was made from
    SampleGeometry geometry;
    bool tapsMade = false; // offsets and weights
    // Of each tap's upper-left pixel from the source [bytes]; then a few zeros for reading ahead.
    std::vector<int32_t> offsets;
    // Per tap, int16 pairs (256 - f, f) of the lower row's weight f [0..256] in the low half
    // and of the right-hand column's in the high half.
    std::vector<uint64_t> weights;
    // All planes of each pixel at once, when the caller vouches for whole pixels.
    const uint8_t* pixelSource = nullptr; // the values below were sampled from here
    int32_t pixelPlanes = 0;
    Interpolation pixelInterpolation = Interpolation::bilinear;
    std::vector<uint8_t> values; // map entries x pixelPlanes
};

// Whole interleaved pixels around the job's source: its plane `plane` of `planes`, all of
// them readable and unchanged while the plan is in use. The first plane of a map then
// samples every plane in one pass over the source, the others take their bytes from it.
struct PixelSource {
    const uint8_t* base; // plane 0 of the first source pixel (job.source - plane)
    int32_t planes;
    int32_t plane;
};

void resamplePlanned(const PlaneResample& job, SamplePlan& plan,
                     const PixelSource* pixels = nullptr);

// Every plane of whole pixels at once: job.source and job.dest at plane 0 of their first pixel,
// job.sourceColumnStep planes a pixel (more than one) and job.destColumnStep the same. The bytes
// are those resamplePlanned gives plane by plane, written straight into the destination; the
// plan only lends its memory, nothing of it is used again.
void resampleWholePixels(const PlaneResample& job, SamplePlan& plan);

// The interpolation an option value of a request selects: bilinear for unknown values.
Interpolation interpolationForOption(int16_t option);

} // namespace core
