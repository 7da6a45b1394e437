// Writing an output file while a run finishes its rows.
#include "core/band_writer.h"

#include "core/cancel_signals.h"

namespace core {

std::string BandWriter::start(const std::string& path, FileFormat format, const Image& image,
                              int threads) {
    if (std::string problem = file.create(path); !problem.empty()) {
        return problem;
    }
    // The cancel signals stay with the thread that made the file and renames it.
    HeldCancelSignals held;
    height = image.height;
    encoder = std::thread([this, format, &image, threads] {
        error = file.write([&](const std::string& temporary) {
            return encodePixels(temporary, format, image, &finished, threads);
        });
    });
    return "";
}

std::string BandWriter::finish() {
    if (finished.waitFor(0) < height) {
        stop();
        return "the run left rows of the image unfinished";
    }
    encoder.join();
    return error.empty() ? file.commit() : error;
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
