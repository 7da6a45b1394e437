// The host's own sampling of a tile at the image's real depth, colour weighted by alpha.
#include "core/deep_resample.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Turns each entry of a tile's coordinate map into one destination pixel, in integers for nearest
// and bilinear and in floats for bicubic. resampleDeepTile picks the sample type from the source's
// depth and hands the tile to a Sampler, whose run() takes either a bilinear loop compiled for the
// plane count or a general loop that calls one sampling method per entry. Every path clamps a
// position to the tile's valid window before it reads a pixel. The Sampler keeps references and
// the window alone, so it must not outlive the arguments it was built from.
constexpr int MAX_PLANES = 8;

// Goes through memcpy because the bytes of a uint16 sample need not be aligned in a byte buffer,
// and a cast pointer would also break the aliasing rules.
template <typename Sample>
Sample read(const uint8_t* p) {
    Sample value;
    __builtin_memcpy(&value, p, sizeof value);
    return value;
}

template <typename Sample>
void write(uint8_t* p, Sample value) {
    __builtin_memcpy(p, &value, sizeof value);
}

// A clamped position [16.16] as its pixel and the next pixel's weight [0.8], to the nearest
// 1/256 pixel as the 8-bit sampling does (a position a few 65536ths short of a pixel is that
// pixel, not 255/256 of the one before).
inline void splitPosition(int32_t position, int32_t& pixel, uint32_t& fraction) {
    // Bit 7 is the half of a 1/256 step, so adding it after the shift rounds half up and cannot
    // overflow as adding 128 to the position could. For example 196598, ten 65536ths short of
    // pixel 3, gives 767 + 1 = 768, which is pixel 3 with fraction 0.
    const int32_t nearest = (position >> 8) + ((position >> 7) & 1); // [24.8]
    pixel = nearest >> 8;
    fraction = uint32_t(nearest) & 0xFF;
}

// Everything a tap needs, for one image of one sample type.
template <typename Sample>
struct Sampler {
    const DeepImage& source;
    const DeepImage& dest;
    const DeepTile& tile;
    // Both ends are whole pixels, as the bottom and right bounds are exclusive, so rounding a
    // clamped position cannot leave the window. The bounds must span at least one pixel, since
    // std::clamp needs its low end not above its high end, and must fit 16.16 in 32 bits: the last
    // valid pixel is at most 32767.
    int32_t yMin, yMax, xMin, xMax; // [16.16] window of valid positions

    // 255 or 65535. The shift is done in int, so this holds for samples of one or two bytes, not
    // four.
    static constexpr int32_t MAXIMUM = (1 << (8 * sizeof(Sample))) - 1;

    Sampler(const DeepImage& s, const DeepImage& d, const DeepTile& t)
        : source(s), dest(d), tile(t), yMin(t.geometry.boundsTop * 65536),
          yMax((t.geometry.boundsBottom - 1) * 65536), xMin(t.geometry.boundsLeft * 65536),
          xMax((t.geometry.boundsRight - 1) * 65536) {}

    // Address of the pixel in row i, column j of the tile's frame.
    const uint8_t* pixel(int32_t i, int32_t j) const {
        // The origin is added before the cast to size_t, so a negative i or j is fine as long as
        // the sum is not negative.
        return source.pixels + size_t(tile.originRow + i) * source.stride +
               size_t(tile.originColumn + j) * size_t(source.planes) * sizeof(Sample);
    }

    uint8_t* out(int32_t row, int32_t column) const {
        return dest.pixels + size_t(tile.destRow + row) * dest.stride +
               size_t(tile.destColumn + column) * size_t(dest.planes) * sizeof(Sample);
    }

    Sample sampleAt(const uint8_t* p, int16_t plane) const {
        return read<Sample>(p + size_t(plane) * sizeof(Sample));
    }

    void nearest(const MapEntry& entry, uint8_t* to) const {
        // Adding 0x8000 before the shift rounds half up: 2.5 is 163840, which becomes 196608 and
        // so pixel 3. The sum is made in 64 bits to leave room for the added half.
        const int32_t y = std::clamp(entry.y, yMin, yMax), x = std::clamp(entry.x, xMin, xMax);
        const uint8_t* p =
            pixel(int32_t((int64_t(y) + 0x8000) >> 16), int32_t((int64_t(x) + 0x8000) >> 16));
        // One tap is copied whole, so there is no mean to weight and alpha needs no special case.
        std::copy(p, p + size_t(source.planes) * sizeof(Sample), to);
    }

    // The general form, reached when bilinearTileOf finds no match: more than five planes, or an
    // alpha plane that is not the last. Its rounding must stay equal to bilinearTile's, or a
    // pixel's value would depend on the plane layout.
    void bilinear(const MapEntry& entry, uint8_t* to) const {
        const int32_t y = std::clamp(entry.y, yMin, yMax), x = std::clamp(entry.x, xMin, xMax);
        int32_t i, j;
        uint32_t fy, fx; // [0.8]
        splitPosition(y, i, fy);
        splitPosition(x, j, fx);
        // On the last row or column the neighbour is the pixel itself (its weight is 0).
        const int32_t down = i < tile.geometry.boundsBottom - 1 ? 1 : 0;
        const int32_t across = j < tile.geometry.boundsRight - 1 ? 1 : 0;
        const uint8_t* taps[4] = {pixel(i, j), pixel(i, j + across), pixel(i + down, j),
                                  pixel(i + down, j + across)};
        // With fx = 128 and fy = 64 these are 24576, 24576, 8192 and 8192.
        const uint64_t weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy,
                                     fx * fy}; // [0.16], summing to 65536
        uint64_t alphaSum = 0;                 // sum w * a [0.16 x sample]
        uint64_t alphas[4] = {};
        if (source.alphaPlane >= 0) {
            for (int k = 0; k < 4; ++k) {
                alphas[k] = weights[k] * sampleAt(taps[k], source.alphaPlane);
                alphaSum += alphas[k];
            }
        }
        for (int16_t plane = 0; plane < source.planes; ++plane) {
            uint64_t value;
            // The alpha plane itself, an image without alpha and a pixel whose taps are all
            // transparent take the plain mean; the last would otherwise divide by zero.
            if (plane != source.alphaPlane && alphaSum > 0) {
                uint64_t sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += alphas[k] * sampleAt(taps[k], plane);
                }
                // Half the divisor is added to round to nearest. With two taps of equal weight,
                // one of colour 200 at alpha 255 and one of colour 10 at alpha 0, this gives 200
                // where the plain mean would be 105. A mean cannot exceed its largest tap, so no
                // clamp is needed before the narrowing.
                value = (sum + alphaSum / 2) / alphaSum;
            } else {
                uint64_t sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += weights[k] * sampleAt(taps[k], plane);
                }
                value = (sum + 0x8000) >> 16;
            }
            write<Sample>(to + size_t(plane) * sizeof(Sample), Sample(value));
        }
    }

    // Catmull-Rom weights of the four taps at -1, 0, 1, 2 for a fraction t in [0, 1).
    static void cubicWeights(float t, float weights[4]) {
        float t2 = t * t, t3 = t2 * t;
        // The four weights sum to 1, and the outer two are zero or negative: t = 0.5 gives
        // -0.0625, 0.5625, 0.5625, -0.0625. A result can therefore overshoot its taps, which is
        // why bicubic clamps before it writes.
        weights[0] = 0.5f * (-t3 + 2 * t2 - t);
        weights[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
        weights[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
        weights[3] = 0.5f * (t3 - t2);
    }

    void bicubic(const MapEntry& entry, uint8_t* to) const {
        const int32_t y = std::clamp(entry.y, yMin, yMax), x = std::clamp(entry.x, xMin, xMax);
        int32_t i, j;
        uint32_t fy, fx; // [0.8]
        splitPosition(y, i, fy);
        splitPosition(x, j, fx);
        float wy[4], wx[4];
        cubicWeights(float(fy) / 256.0f, wy);
        cubicWeights(float(fx) / 256.0f, wx);
        const uint8_t* taps[4][4];
        // Taps beyond the window repeat its edge pixel: at the top row 0 of a window the four rows
        // are 0, 0, 1 and 2, if it has that many.
        for (int n = 0; n < 4; ++n) {
            const int32_t row =
                std::clamp(i - 1 + n, tile.geometry.boundsTop, tile.geometry.boundsBottom - 1);
            for (int m = 0; m < 4; ++m) {
                taps[n][m] = pixel(row, std::clamp(j - 1 + m, tile.geometry.boundsLeft,
                                                   tile.geometry.boundsRight - 1));
            }
        }
        // Plain sums in sampleBicubic's order, row by row.
        auto plain = [&](int16_t plane, const float* factors) {
            float sum = 0;
            for (int n = 0; n < 4; ++n) {
                float across = 0;
                for (int m = 0; m < 4; ++m) {
                    float value = float(sampleAt(taps[n][m], plane));
                    // The factors are the taps' alphas in row-major order, the layout in which
                    // alphas is filled below; null means an unweighted sum.
                    if (factors) {
                        value *= factors[n * 4 + m];
                    }
                    across += wx[m] * value;
                }
                sum += wy[n] * across;
            }
            return sum;
        };
        float alphas[16];
        float alphaSum = 0;
        if (source.alphaPlane >= 0) {
            for (int n = 0; n < 4; ++n) {
                for (int m = 0; m < 4; ++m) {
                    alphas[n * 4 + m] = float(sampleAt(taps[n][m], source.alphaPlane));
                }
            }
            alphaSum = plain(source.alphaPlane, nullptr);
        }
        for (int16_t plane = 0; plane < source.planes; ++plane) {
            // The negative weights can bring the alpha sum near or below zero even when some taps
            // are not transparent, and dividing by it would blow the colour up or flip its sign.
            // At half a sample step or less the colour is therefore the plain sum.
            float value = plane != source.alphaPlane && alphaSum > 0.5f
                              ? plain(plane, alphas) / alphaSum
                              : plain(plane, nullptr);
            // Without the clamp an overshoot would wrap in the cast: 270 would be stored as 14 in
            // 8 bits.
            write<Sample>(to + size_t(plane) * sizeof(Sample),
                          Sample(std::clamp(std::lround(value), 0L, long(MAXIMUM))));
        }
    }

    // Bilinear over the whole tile, with the planes and weighting fixed at compile time and
    // the source fetched some taps ahead (a distortion reads far from where it writes).
    template <int PLANES, bool WEIGHTED>
    void bilinearTile() const {
        constexpr size_t AHEAD = 16;
        const size_t pixelBytes = size_t(PLANES) * sizeof(Sample);
        const size_t count = tile.geometry.entries();
        const int32_t lastRow = tile.geometry.boundsBottom - 1,
                      lastColumn = tile.geometry.boundsRight - 1;
        // Pixel (0, 0) of the tile's frame. Offsets from it are signed, since the window may start
        // at a negative row or column.
        const uint8_t* const origin = source.pixels + size_t(tile.originRow) * source.stride +
                                      size_t(tile.originColumn) * pixelBytes;
        const ptrdiff_t stride = ptrdiff_t(source.stride);
        // Serves the prefetch only, so it drops the fraction instead of rounding as splitPosition
        // does; a fetch one pixel off costs at most some time.
        auto address = [&](const MapEntry& entry) {
            const int32_t y = std::clamp(entry.y, yMin, yMax), x = std::clamp(entry.x, xMin, xMax);
            return origin + ptrdiff_t(y >> 16) * stride +
                   ptrdiff_t(x >> 16) * ptrdiff_t(pixelBytes);
        };
        const MapEntry* map = tile.map;
        uint8_t* to = out(0, 0);
        const int32_t columns = tile.geometry.columns;
        // One loop runs over the entries of all rows, so that the prefetch looks across row ends.
        // The last 16 entries fetch nothing ahead, as map[k + AHEAD] would lie past the map.
        for (size_t k = 0, column = 0; k < count; ++k, to += pixelBytes) {
            if (k + AHEAD < count) {
                const uint8_t* later = address(map[k + AHEAD]);
                __builtin_prefetch(later);
                __builtin_prefetch(later + stride);
            }
            // The step to the next row waits until another entry needs it. With 64 columns of 3
            // bytes and a stride of 200, `to` is 192 bytes past its row's start here and moves on
            // by the remaining 8.
            if (column == size_t(columns)) {
                column = 0;
                to += dest.stride - size_t(columns) * pixelBytes;
            }
            ++column;
            const int32_t y = std::clamp(map[k].y, yMin, yMax),
                          x = std::clamp(map[k].x, xMin, xMax);
            int32_t i, j;
            uint32_t fy, fx; // [0.8]
            splitPosition(y, i, fy);
            splitPosition(x, j, fx);
            // On the last row or column the neighbour is the pixel itself (its weight is 0).
            const ptrdiff_t down = i < lastRow ? stride : 0;
            const ptrdiff_t across = j < lastColumn ? ptrdiff_t(pixelBytes) : 0;
            const uint8_t* p =
                origin + ptrdiff_t(i) * stride + ptrdiff_t(j) * ptrdiff_t(pixelBytes);
            const uint8_t* taps[4] = {p, p + across, p + down, p + down + across};
            const uint32_t weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy,
                                         fx * fy}; // [0.16], summing to 65536
            // The weighted form takes the last plane as alpha, which bilinearTileOf checks before
            // choosing it. With a single plane the colour loop does not run and alpha alone is
            // written.
            if constexpr (WEIGHTED) {
                constexpr int ALPHA = PLANES - 1;
                uint64_t alphas[4], alphaSum = 0; // w * a [0.16 x sample]
                for (int t = 0; t < 4; ++t) {
                    alphas[t] = uint64_t(weights[t]) * sampleAt(taps[t], ALPHA);
                    alphaSum += alphas[t];
                }
                for (int plane = 0; plane < ALPHA; ++plane) {
                    uint64_t value;
                    if (alphaSum > 0) {
                        uint64_t sum = 0;
                        for (int t = 0; t < 4; ++t) {
                            sum += alphas[t] * sampleAt(taps[t], int16_t(plane));
                        }
                        value = (sum + alphaSum / 2) / alphaSum;
                    } else {
                        // Starts at one half to round. The weights sum to 65536, so even 16-bit
                        // samples keep this within 32 bits, while the alpha-weighted sum above
                        // needs 64.
                        uint32_t sum = 0x8000;
                        for (int t = 0; t < 4; ++t) {
                            sum += weights[t] * sampleAt(taps[t], int16_t(plane));
                        }
                        value = sum >> 16;
                    }
                    write<Sample>(to + size_t(plane) * sizeof(Sample), Sample(value));
                }
                // The sum of weight times alpha is already alpha's own plain mean in 1/65536
                // units, so it is only rounded.
                write<Sample>(to + size_t(ALPHA) * sizeof(Sample),
                              Sample((alphaSum + 0x8000) >> 16));
            } else {
                // The same sum as the weights' above, across first and then down: no step
                // rounds, and at most 65535 x 65536 + 32768 it stays within 32 bits.
                const uint32_t left = 256 - fx, up = 256 - fy;
                for (int plane = 0; plane < PLANES; ++plane) {
                    const size_t at = size_t(plane) * sizeof(Sample);
                    const uint32_t upper =
                        read<Sample>(taps[0] + at) * left + read<Sample>(taps[1] + at) * fx;
                    const uint32_t lower =
                        read<Sample>(taps[2] + at) * left + read<Sample>(taps[3] + at) * fx;
                    // With taps 10, 20 above 30, 40, fx = 128 and fy = 64, upper is 3840 and lower
                    // 8960; 3840 * 192 + 8960 * 64 = 1310720, which is 20.
                    write<Sample>(to + at, Sample((upper * up + lower * fy + 0x8000) >> 16));
                }
            }
        }
    }

    // Returns false before writing anything when the plane count or alpha's place does not fit, so
    // that run() can try the next count or fall back to the general loop.
    template <int PLANES>
    bool bilinearTileOf() const {
        if (source.planes != PLANES) {
            return false;
        }
        if (source.alphaPlane == PLANES - 1) {
            bilinearTile<PLANES, true>();
        } else if (source.alphaPlane < 0) {
            bilinearTile<PLANES, false>();
        } else {
            return false;
        }
        return true;
    }

    // The chain of || stops at the first count that matches, so a tile is sampled once. In the
    // general loop the map pointer runs on through all rows without a gap, while the destination
    // pointer is set anew for each row to follow the stride.
    void run() const {
        if (tile.interpolation == Interpolation::bilinear &&
            (bilinearTileOf<1>() || bilinearTileOf<2>() || bilinearTileOf<3>() ||
             bilinearTileOf<4>() || bilinearTileOf<5>())) {
            return;
        }
        const MapEntry* entry = tile.map;
        for (int32_t row = 0; row < tile.geometry.rows; ++row) {
            uint8_t* to = out(row, 0);
            const size_t step = size_t(dest.planes) * sizeof(Sample);
            for (int32_t column = 0; column < tile.geometry.columns;
                 ++column, ++entry, to += step) {
                switch (tile.interpolation) {
                case Interpolation::nearest:
                    nearest(*entry, to);
                    break;
                case Interpolation::bilinear:
                    bilinear(*entry, to);
                    break;
                case Interpolation::bicubic:
                    bicubic(*entry, to);
                    break;
                }
            }
        }
    }
};

} // namespace

void resampleDeepTile(const DeepImage& source, const DeepImage& dest, const DeepTile& tile) {
    // A tile refused here leaves the destination as it was, and the caller is not told. The plane
    // counts must agree because the sampling writes as many planes as the source has, stepping by
    // the destination's count.
    if (tile.geometry.empty() || source.planes <= 0 || source.planes > MAX_PLANES ||
        source.planes != dest.planes) {
        return;
    }
    // The source's depth alone decides, and any value but 2 is taken as 8-bit; the destination
    // must have the same depth, since its addresses are computed with the same sample size.
    if (source.bytesPerSample == 2) {
        Sampler<uint16_t>(source, dest, tile).run();
    } else {
        Sampler<uint8_t>(source, dest, tile).run();
    }
}

} // namespace core
