// PNG's row filters (None, Sub, Up, Average, Paeth) and the adaptive choice among them.
#include "core/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace canvas {

namespace {

enum FilterType : uint8_t { NONE, SUB, UP, AVERAGE, PAETH };

// The neighbour among left (a), above (b) and above-left (c) nearest to a + b - c, in that order
// when they tie.
inline uint8_t paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A filtered byte's weight: its distance from zero taken as signed.
inline size_t weight(uint8_t v) {
    return v < 128 ? v : 256 - v;
}

size_t weightOf(const uint8_t* bytes, size_t count) {
    size_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += weight(bytes[i]);
    }
    return sum;
}

} // namespace

void filterRow(const uint8_t* row, const uint8_t* above, size_t bytes, size_t pixelBytes,
               uint8_t* out, uint8_t* scratch) {
    uint8_t* sub = scratch;
    uint8_t* up = scratch + bytes;
    uint8_t* average = scratch + 2 * bytes;
    uint8_t* paeth = scratch + 3 * bytes;
    const size_t lead = pixelBytes < bytes ? pixelBytes : bytes; // bytes with no left neighbour
    if (above) {
        for (size_t i = 0; i < lead; ++i) {
            sub[i] = row[i];
            up[i] = uint8_t(row[i] - above[i]);
            average[i] = uint8_t(row[i] - (above[i] >> 1));
            paeth[i] = uint8_t(row[i] - above[i]); // a = c = 0: the predictor is b
        }
        for (size_t i = lead; i < bytes; ++i) {
            const uint8_t a = row[i - pixelBytes], b = above[i], c = above[i - pixelBytes];
            sub[i] = uint8_t(row[i] - a);
            up[i] = uint8_t(row[i] - b);
            average[i] = uint8_t(row[i] - ((unsigned(a) + b) >> 1));
            paeth[i] = uint8_t(row[i] - paethPredictor(a, b, c));
        }
    } else { // above all zeros: Up is None, Paeth is Sub
        for (size_t i = 0; i < lead; ++i) {
            sub[i] = average[i] = paeth[i] = up[i] = row[i];
        }
        for (size_t i = lead; i < bytes; ++i) {
            const uint8_t a = row[i - pixelBytes];
            up[i] = row[i];
            sub[i] = paeth[i] = uint8_t(row[i] - a);
            average[i] = uint8_t(row[i] - (a >> 1));
        }
    }
    const uint8_t* candidates[] = {row, sub, up, average, paeth};
    uint8_t best = NONE;
    size_t least = weightOf(row, bytes);
    for (uint8_t type = SUB; type <= PAETH; ++type) {
        if (const size_t sum = weightOf(candidates[type], bytes); sum < least) {
            least = sum;
            best = type;
        }
    }
    out[0] = best;
    std::memcpy(out + 1, candidates[best], bytes);
}

} // namespace canvas
