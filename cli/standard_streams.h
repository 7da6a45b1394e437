// `-` as a file name: an image read from stdin or written to stdout. The codecs and the
// metadata library read and write named files, so each goes through a temporary file that no
// cancel signal leaves behind.
#pragma once

#include "core/image.h"

#include <string>

namespace core {

// Stdin copied into a temporary file in $TMPDIR (else /tmp), to be read by name; the file goes
// with the object, or with a cancel signal while it lives. Its first bytes are read first: what
// is not an image is refused before anything is written, and no more is copied than the largest
// file its header allows: its pixels and 64 MB besides (PNG's IHDR, JPEG's frame header, TIFF's
// first directory once the copy reaches it, the directory's offset until then); without a
// header that tells, twice the memory limit. Making the file removes what killed runs left in
// the folder (atomic_file.h).
class StdinCopy {
  public:
    StdinCopy() = default;
    ~StdinCopy();
    StdinCopy(const StdinCopy&) = delete;
    StdinCopy& operator=(const StdinCopy&) = delete;

    // Reads stdin to its end; "" or the reason (a terminal is refused: nothing would come;
    // "unknown image format ..." and "more bytes came than ..." as above).
    std::string take();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// `image` encoded as `format` onto stdout (not a terminal). Returns "" or the reason.
std::string writeImageToStdout(const Image& image, FileFormat format);

// Whether the caller started us with stdin or stdout closed (`holdStandardStreams` put
// /dev/null in their place): `-` then refers to nothing, and is refused rather than read from or
// written to /dev/null.
void noteClosedStandardStream(int number);
bool standardStreamWasClosed(int number);

// The format named by --format: png, jpeg or tiff; unknown for anything else.
FileFormat formatNamed(const std::string& name);

} // namespace core
