// Writing an output file while a run finishes its rows.
#include "core/band_writer.h"

#include "core/cancel_signals.h"

#include <algorithm>

namespace core {

namespace {

// The most bytes of finished rows a run gets ahead of a writer that is behind it (deflate on
// fewer threads than the run samples on, or a disk slower than the run): held for the writer,
// they are the output's share of the run's memory, whatever the image's size.
constexpr size_t AHEAD_BYTES = size_t(16) << 20;

} // namespace

Expected<void> BandWriter::start(const std::string& path, FileFormat format, const Image& image,
                                 int threads) {
    if (Expected<void> created = file.create(path); !created) {
        return created;
    }
    // The cancel signals stay with the thread that made the file and renames it.
    HeldCancelSignals held;
    height = image.height;
    // An interlaced PNG's passes read every row again: its rows are held whole anyway.
    if (!(format == FileFormat::png && image.encoding.pngInterlaced)) {
        finished.limitAhead(
            int32_t(std::max<size_t>(1, AHEAD_BYTES / std::max<size_t>(1, image.stride()))));
    }
    encoder = std::thread([this, format, &image, threads] {
        written = file.write([&](const std::string& temporary) {
            return encodePixels(temporary, format, image, &finished, threads);
        });
        finished.writerEnded(); // a run in turns goes on alone
    });
    return {};
}

Expected<void> BandWriter::finish() {
    if (finished.waitFor(0) < height) {
        stop();
        return makeError(ErrorKind::fault, "the run left rows of the image unfinished");
    }
    encoder.join();
    if (!written) {
        return written;
    }
    return file.commit();
}

void BandWriter::stop() {
    if (encoder.joinable()) {
        finished.fail();
        encoder.join();
    }
}

BandWriter::~BandWriter() {
    stop(); // then the file is removed with `file`
}

} // namespace core
