// Writing an output file while a run finishes its rows.
#include "core/band_writer.h"

#include "core/cancel_signals.h"

namespace core {

Expected<void> BandWriter::start(const std::string& path, FileFormat format, const Image& image,
                                 int threads) {
    if (Expected<void> created = file.create(path); !created) {
        return created;
    }
    // The cancel signals stay with the thread that made the file and renames it.
    HeldCancelSignals held;
    height = image.height;
    encoder = std::thread([this, format, &image, threads] {
        written = file.write([&](const std::string& temporary) {
            return encodePixels(temporary, format, image, &finished, threads);
        });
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
