// `-` as a file name: an image read from stdin or written to stdout. The codecs and the
// metadata library read and write named files, so each goes through a temporary file that no
// cancel signal leaves behind.
#pragma once

#include "core/image.h"

#include <string>

namespace canvas {

// Stdin copied into a temporary file in $TMPDIR (else /tmp), to be read by name; the file goes
// with the object, or with a cancel signal while it lives.
class StdinCopy {
  public:
    StdinCopy() = default;
    ~StdinCopy();
    StdinCopy(const StdinCopy&) = delete;
    StdinCopy& operator=(const StdinCopy&) = delete;

    // Reads stdin to its end; "" or the reason (a terminal is refused: nothing would come).
    std::string take();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// `image` encoded as `format` onto stdout (not a terminal). Returns "" or the reason.
std::string writeImageToStdout(const Image& image, FileFormat format);

// The format named by --format: png, jpeg or tiff; unknown for anything else.
FileFormat formatNamed(const std::string& name);

} // namespace canvas
