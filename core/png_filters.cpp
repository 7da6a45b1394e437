// PNG's row filters (None, Sub, Up, Average, Paeth) and the adaptive choice among them.
#include "core/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace core {

namespace {

enum FilterType : uint8_t { NONE, SUB, UP, AVERAGE, PAETH };

// The neighbour among left (a), above (b) and above-left (c) nearest to a + b - c, in that order
// when they tie; without branches, so that the loops below run on vectors.
inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// A filtered byte's weight: its distance from zero taken as signed (128 weighs 128).
inline unsigned weight(uint8_t v) {
    return unsigned(std::abs(int(int8_t(v))));
}

// Byte `i` of the row filtered by `type`, from its left (a), above (b) and above-left (c)
// neighbours.
template <int type>
inline uint8_t filtered(int x, int a, int b, int c) {
    if constexpr (type == SUB) {
        return uint8_t(x - a);
    } else if constexpr (type == UP) {
        return uint8_t(x - b);
    } else if constexpr (type == AVERAGE) {
        return uint8_t(x - ((a + b) >> 1));
    } else if constexpr (type == PAETH) {
        return uint8_t(x - paethPredictor(a, b, c));
    } else {
        return uint8_t(x);
    }
}

// The row filtered by `type` into `out`; the row above is zeros where `above` is null.
template <int type>
void applyFilter(const uint8_t* row, const uint8_t* above, size_t bytes, size_t lead,
                 size_t pixelBytes, uint8_t* out) {
    for (size_t i = 0; i < lead; ++i) {
        out[i] = filtered<type>(row[i], 0, above ? above[i] : 0, 0);
    }
    if (above) {
        for (size_t i = lead; i < bytes; ++i) {
            out[i] = filtered<type>(row[i], row[i - pixelBytes], above[i], above[i - pixelBytes]);
        }
    } else {
        for (size_t i = lead; i < bytes; ++i) {
            out[i] = filtered<type>(row[i], row[i - pixelBytes], 0, 0);
        }
    }
}

// The weights of the five filters' bytes [from, end) of a row, `lead` <= from: byte i has
// neighbours on its left. Sums in 32 bits over at most 2^24 bytes.
struct Weights {
    unsigned sums[5] = {};
};

template <bool hasAbove>
Weights weigh(const uint8_t* row, const uint8_t* above, size_t from, size_t end,
              size_t pixelBytes) {
    unsigned none = 0, sub = 0, up = 0, average = 0, paeth = 0;
    for (size_t i = from; i < end; ++i) {
        const int x = row[i], a = row[i - pixelBytes];
        const int b = hasAbove ? above[i] : 0, c = hasAbove ? above[i - pixelBytes] : 0;
        none += weight(uint8_t(x));
        sub += weight(filtered<SUB>(x, a, b, c));
        up += weight(filtered<UP>(x, a, b, c));
        average += weight(filtered<AVERAGE>(x, a, b, c));
        paeth += weight(filtered<PAETH>(x, a, b, c));
    }
    return {{none, sub, up, average, paeth}};
}

} // namespace

void filterRow(const uint8_t* row, const uint8_t* above, size_t bytes, size_t pixelBytes,
               uint8_t* out) {
    const size_t lead = pixelBytes < bytes ? pixelBytes : bytes; // bytes with no left neighbour
    size_t sums[5] = {};
    for (size_t i = 0; i < lead; ++i) {
        const int x = row[i], b = above ? above[i] : 0;
        sums[NONE] += weight(uint8_t(x));
        sums[SUB] += weight(filtered<SUB>(x, 0, b, 0));
        sums[UP] += weight(filtered<UP>(x, 0, b, 0));
        sums[AVERAGE] += weight(filtered<AVERAGE>(x, 0, b, 0));
        sums[PAETH] += weight(filtered<PAETH>(x, 0, b, 0));
    }
    constexpr size_t BLOCK = size_t(1) << 24; // 2^24 bytes of weight 128 fit in 32 bits
    for (size_t from = lead; from < bytes; from += BLOCK) {
        const size_t end = bytes - from > BLOCK ? from + BLOCK : bytes;
        const Weights w = above ? weigh<true>(row, above, from, end, pixelBytes)
                                : weigh<false>(row, above, from, end, pixelBytes);
        for (int type = NONE; type <= PAETH; ++type) {
            sums[type] += w.sums[type];
        }
    }
    uint8_t best = NONE;
    for (uint8_t type = SUB; type <= PAETH; ++type) {
        if (sums[type] < sums[best]) {
            best = type;
        }
    }
    out[0] = best;
    uint8_t* bytesOut = out + 1;
    switch (best) {
    case NONE:
        std::memcpy(bytesOut, row, bytes);
        break;
    case SUB:
        applyFilter<SUB>(row, above, bytes, lead, pixelBytes, bytesOut);
        break;
    case UP:
        applyFilter<UP>(row, above, bytes, lead, pixelBytes, bytesOut);
        break;
    case AVERAGE:
        applyFilter<AVERAGE>(row, above, bytes, lead, pixelBytes, bytesOut);
        break;
    default:
        applyFilter<PAETH>(row, above, bytes, lead, pixelBytes, bytesOut);
    }
}

} // namespace core
