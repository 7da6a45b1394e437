// Writing an output file while a run finishes its rows.
#include "core/band_writer.h"

#include "core/cancel_signals.h"

namespace core {

std::string BandWriter::start(const std::string& path, FileFormat format, const Image& image,
                              int threads) {
    if (Expected<void> created = file.create(path); !created) {
        return created.error().message;
    }
    // The cancel signals stay with the thread that made the file and renames it.
    HeldCancelSignals held;
    height = image.height;
    encoder = std::thread([this, format, &image, threads] {
        Expected<void> written = file.write([&](const std::string& temporary) {
            const std::string problem = encodePixels(temporary, format, image, &finished, threads);
            return problem.empty() ? Expected<void>() : makeError(ErrorKind::io, problem);
        });
        error = written ? "" : written.error().message;
    });
    return "";
}

std::string BandWriter::finish() {
    if (finished.waitFor(0) < height) {
        stop();
        return "the run left rows of the image unfinished";
    }
    encoder.join();
    if (!error.empty()) {
        return error;
    }
    Expected<void> committed = file.commit();
    return committed ? "" : committed.error().message;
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
