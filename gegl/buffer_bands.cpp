// Bands of rows between GEGL buffers and the core's memory.
#include "buffer_bands.h"

#include <algorithm>
#include <vector>

namespace zedova_gegl {

namespace {

// GEGL's tiles are 128 x 64 pixels unless configured otherwise: bands of whole tile rows touch
// each tile from one thread.
constexpr int32_t BAND_ROWS = 64;

GeglRectangle rowsOf(const GeglRectangle& whole, int32_t first, int32_t end) {
    return {whole.x, whole.y + first, whole.width, end - first};
}

} // namespace

void readInBands(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
                 uint8_t* pixels, size_t stride, int threads) {
    const int32_t bands = (whole.height + BAND_ROWS - 1) / BAND_ROWS;
    const int32_t count = std::clamp(threads, 1, bands);
    // Whole bands a thread, the threads' shares as even as the bands allow.
    const int32_t perThread = (bands + count - 1) / count;
    auto readRows = [&](int32_t first, int32_t end) {
        const GeglRectangle rows = rowsOf(whole, first, end);
        gegl_buffer_get(buffer, &rows, 1.0, format, pixels + size_t(first) * stride, gint(stride),
                        GEGL_ABYSS_NONE);
    };
    std::vector<std::thread> readers;
    for (int32_t thread = 1; thread < count; ++thread) {
        const int32_t first = std::min(whole.height, thread * perThread * BAND_ROWS);
        const int32_t end = std::min(whole.height, (thread + 1) * perThread * BAND_ROWS);
        if (first < end) {
            readers.emplace_back(readRows, first, end);
        }
    }
    readRows(0, std::min(whole.height, perThread * BAND_ROWS));
    for (std::thread& reader : readers) {
        reader.join();
    }
}

BandWriter::BandWriter(GeglBuffer* buffer, const GeglRectangle& whole, const Babl* format,
                       const uint8_t* pixels, size_t stride)
    : buffer_(buffer), whole_(whole), format_(format), pixels_(pixels), stride_(stride),
      bands_((whole.height + BAND_ROWS - 1) / BAND_ROWS) {}

BandWriter::~BandWriter() {
    for (std::thread& follower : followers_) {
        follower.join();
    }
}

void BandWriter::start(const core::FinishedRows& rows, int followers) {
    rows_ = &rows;
    for (int follower = 0; follower < std::max(followers, 1); ++follower) {
        followers_.emplace_back([this] { follow(*rows_); });
    }
}

bool BandWriter::takeBand(int32_t& first, int32_t& end) {
    const int32_t band = nextBand_.fetch_add(1);
    if (band >= bands_) {
        return false;
    }
    first = band * BAND_ROWS;
    end = std::min(whole_.height, first + BAND_ROWS);
    return true;
}

void BandWriter::writeBand(int32_t first, int32_t end) {
    const GeglRectangle band = rowsOf(whole_, first, end);
    gegl_buffer_set(buffer_, &band, 0, format_, pixels_ + size_t(first) * stride_, gint(stride_));
}

// Bands in order, each once the run has finished its rows; the followers take them in turn, and
// the bands the other threads take at the end are past the ones the followers have taken, and
// final by then.
void BandWriter::follow(const core::FinishedRows& rows) {
    int32_t first = 0, end = 0;
    while (takeBand(first, end)) {
        if (rows.waitFor(end) < 0) {
            failed_ = true;
            return;
        }
        writeBand(first, end);
    }
}

bool BandWriter::finish(int threads) {
    if (rows_ && rows_->waitFor(0) >= whole_.height) {
        std::vector<std::thread> helpers;
        auto help = [this] {
            int32_t first = 0, end = 0;
            while (takeBand(first, end)) {
                writeBand(first, end);
            }
        };
        for (int helper = 1; helper < threads && nextBand_.load() < bands_; ++helper) {
            helpers.emplace_back(help);
        }
        help();
        for (std::thread& helper : helpers) {
            helper.join();
        }
    }
    for (std::thread& follower : followers_) {
        follower.join();
    }
    followers_.clear();
    return rows_ && !failed_;
}

} // namespace zedova_gegl
