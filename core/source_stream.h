// An image file decoded on a thread of its own, in row order, while a run samples the rows that
// have arrived.
#pragma once

#include "core/expected.h"
#include "core/image.h"
#include "core/image_limits.h"
#include "core/source_rows.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core {

// The file's pixels arrive into memory this object keeps, decoded in row order on a thread of
// its own (a TIFF's strips on several, told in order); rows a reader delivers one by one (PNG
// without interlace, JPEG but CMYK, TIFF strips or rows of tiles of whole pixels) come as they
// are decoded, any other file's all at once when its read ends. A read that fails part way fails
// the rows: the run waiting on them ends with the reader's error, and nothing it made is kept.
class StreamedImage {
  public:
    // Starts decoding `path` and returns once its header is read and its pixel memory made (the
    // read's error when it fails before). Its metadata is read after its pixels.
    static Expected<std::unique_ptr<StreamedImage>> open(const std::string& path,
                                                         const ImageLimits& limits);
    ~StreamedImage(); // waits for the decoder, which is never stopped half way
    StreamedImage(const StreamedImage&) = delete;
    StreamedImage& operator=(const StreamedImage&) = delete;

    // The image as its header tells it: geometry, and pixels that arrive as rows() says, lent
    // (this object owns them). Its encoding, profile, resolution and metadata are not read yet.
    Image header() const;
    SourceRows& rows() { return *arrived; }
    // All of the image but its pixels, waiting for it: where the reader tells its header
    // before its rows (a PNG's chunks before the image data, a JPEG's markers), that, with the
    // file's metadata, else the whole read's; or the read's error when it fails first. On the
    // caller's thread, so that an output file is made where the cancel signals are taken.
    Expected<Image> described();
    // Waits for the end of the read: the image (pixels lent as by header()) with its encoding
    // and metadata, and the reader's warnings; or the reader's error.
    Expected<Image> finish(std::vector<std::string>& warnings);
    // After finish(): whether what described() gave is what the whole read found (not when a PNG's
    // texts after its image data added to it: decodesInRows()).
    bool describedAsRead() const { return sameDescription; }

  private:
    class Listener;
    StreamedImage() = default;
    void decode(std::string path, ImageLimits limits);
    void describeEarly(const Image& image);

    std::unique_ptr<Listener> listener;
    std::unique_ptr<SourceRows> arrived;
    std::string path;
    bool describedEarly = false;
    Image early; // the description known early, pixels aside
    bool sameDescription = true;
    std::mutex lock;
    std::condition_variable changed;
    bool headed = false; // the pixel memory is made (or the read ended first)
    bool ended = false;
    Image read; // the reader's, once ended
    Expected<void> error;
    std::vector<std::string> warnings;
    std::thread decoder;
    std::thread prefaulter; // makes the pages ahead of the decoder
};

// Whether the file at `path` is one whose rows a reader delivers one by one as it decodes them
// (a PNG without interlace, a JPEG, a TIFF of interleaved 8-bit grey or RGB: strips compressed or
// tiles of 2 MB or more, uncompressed strips of 128 MB or more), so that a run gains from
// sampling it as they come, and whose header tells all but its pixels (no PNG chunk but image
// data after the image data).
bool decodesInRows(const std::string& path);

} // namespace core
