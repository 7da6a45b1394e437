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
    : buffer_(buffer), whole_(whole), format_(format), pixels_(pixels), stride_(stride) {}

BandWriter::~BandWriter() {
    finish();
}

void BandWriter::start(const canvas::FinishedRows& rows) {
    thread_ = std::thread([this, &rows] { writeRows(rows); });
}

bool BandWriter::finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return complete_;
}

void BandWriter::writeRows(const canvas::FinishedRows& rows) {
    int32_t written = 0;
    while (written < whole_.height) {
        const int32_t finished = rows.waitFor(std::min(whole_.height, written + BAND_ROWS));
        if (finished < 0) {
            return;
        }
        // Whole bands while the run goes on, the rest at its end.
        int32_t end = std::min(whole_.height, finished);
        if (end < whole_.height) {
            end = written + (end - written) / BAND_ROWS * BAND_ROWS;
        }
        const GeglRectangle band = rowsOf(whole_, written, end);
        gegl_buffer_set(buffer_, &band, 0, format_, pixels_ + size_t(written) * stride_,
                        gint(stride_));
        written = end;
    }
    complete_ = true;
}

} // namespace zedova_gegl
