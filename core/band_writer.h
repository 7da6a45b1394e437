// Writing an output file while a run finishes its rows, so that the encoding is done by the time
// the run is.
#pragma once

#include "core/atomic_file.h"
#include "core/finished_rows.h"
#include "core/image.h"

#include <string>
#include <thread>

namespace core {

// Encodes an image on a thread of its own into a temporary file beside the target, each row
// once the run has finished it; the file is renamed into place by finish(), after the run and
// the write both succeeded, and removed in every other case.
class BandWriter {
  public:
    BandWriter() = default;
    ~BandWriter(); // the run failed, unless finish() came
    BandWriter(const BandWriter&) = delete;
    BandWriter& operator=(const BandWriter&) = delete;

    // Creates the temporary file and starts writing `image` as a file of `format`, on up to
    // `threads` threads where the encoder works in bands or pieces; the image's geometry, encoding
    // and metadata must be final, its pixels need not be.
    Expected<void> start(const std::string& path, FileFormat format, const Image& image,
                         int threads = 1);
    // What the run tells of the rows it has finished.
    FinishedRows& rows() { return finished; }
    // Once the run has succeeded: waits for the rest of the write, then renames the file.
    // A fault when the run left rows unfinished, else the write's or the rename's error.
    Expected<void> finish();

  private:
    void stop();

    TemporaryFile file;
    FinishedRows finished;
    std::thread encoder;
    int32_t height = 0;
    Expected<void> written; // the encoder's, read after it is joined
};

} // namespace core
