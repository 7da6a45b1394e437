// An image in memory and reading/writing it as PNG, JPEG or TIFF.
#pragma once

#include "core/finished_rows.h"
#include "core/image_limits.h"
#include "core/metadata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace canvas {

enum class ColourKind { grey, rgb, cmyk };

enum class FileFormat { unknown, png, jpeg, tiff };

// TIFF's code for Deflate (zlib) compression, the one TIFF readers expect; 32946, its old
// unofficial code, is read as the same.
constexpr uint16_t TIFF_DEFLATE = 8;

// How a file was encoded: the output keeps it where the formats match, options override it.
struct Encoding {
    FileFormat format = FileFormat::unknown; // of the file it describes
    // TIFF: libtiff's COMPRESSION_* and PREDICTOR_* values, planes one after the other.
    uint16_t tiffCompression = 1; // none
    uint16_t tiffPredictor = 1;   // none
    bool tiffSeparatePlanes = false;
    // PNG: Adam7 interlace, zlib level (-1: zlib's default).
    bool pngInterlaced = false;
    int pngLevel = -1;
    // JPEG: quality 1..100 (estimated from the quantisation tables when read), and the luma
    // plane's sampling factors (2 x 2 is 4:2:0, 1 x 1 is 4:4:4).
    int jpegQuality = 92;
    int jpegLumaWidth = 2;
    int jpegLumaHeight = 2;
};

// Pixels per unit of length; 0 where the file says nothing.
struct Resolution {
    enum class Unit { none, inch, centimetre }; // none: only the aspect ratio is known
    double x = 0;
    double y = 0;
    Unit unit = Unit::none;
    bool known() const { return x > 0 && y > 0; }
};

// Pixel memory: large buffers are mapped on their own with huge pages allowed, since a
// distortion reads all over the source and small pages would miss the TLB at every step.
struct PixelRelease {
    size_t mappedBytes = 0; // 0: from new[]
    void operator()(uint8_t* pixels) const;
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelRelease>;
PixelBuffer allocatePixels(size_t bytes); // uninitialised

// 8 or 16 bits a plane (16: native uint16), planes interleaved, rows `stride()` bytes apart,
// no padding. An alpha plane, when present, is the last one and is never premultiplied.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    ColourKind colour = ColourKind::grey;
    bool hasAlpha = false;
    int16_t bytesPerSample = 1; // 1 or 2
    PixelBuffer pixels;
    std::vector<uint8_t> iccProfile; // empty when the file has none
    Resolution resolution;
    Metadata metadata; // EXIF, XMP, IPTC as read, written into the output with the pixels
    Encoding encoding; // as read; the writers follow it

    size_t stride() const { return size_t(width) * size_t(planes) * size_t(bytesPerSample); }
    // Sample `plane` of pixel `index` (row-major), as 8 bits (the high byte of 16).
    uint8_t narrowSample(size_t index, int16_t plane) const {
        const size_t at = (index * size_t(planes) + size_t(plane)) * size_t(bytesPerSample);
        return bytesPerSample == 2 ? uint8_t(readWide(at) >> 8) : pixels[at];
    }
    uint16_t readWide(size_t byte) const {
        uint16_t value;
        __builtin_memcpy(&value, pixels.get() + byte, 2);
        return value;
    }
    size_t byteCount() const { return stride() * size_t(height); }
};

// Colour planes (1, 3 or 4) and the alpha plane together.
int16_t planesFor(ColourKind colour, bool hasAlpha);
// Sets the geometry and allocates uninitialised pixels.
void allocateImage(Image& image, int32_t width, int32_t height, ColourKind colour, bool hasAlpha,
                   int16_t bytesPerSample = 1);
// The same for a reader, whose sizes were checked against its limits: "" or "out of memory ...".
std::string makeImage(Image& image, int32_t width, int32_t height, ColourKind colour, bool hasAlpha,
                      int16_t bytesPerSample = 1);

// A reader's failure from its library's message: "damaged PNG: ...", or "out of memory: ..." or
// "too large: ..." when the library ran out of memory or into its allocation limit rather than
// into bad data.
std::string readFailure(const char* format, const std::string& message);

FileFormat formatFromExtension(const std::string& path);
FileFormat formatFromSignature(const uint8_t* bytes, size_t count);

// Each returns "" on success or a message without the file name. Warnings (such as metadata
// that cannot be read) are appended to `warnings`. Sizes are checked from the header against
// `limits` (by default the process's, image_limits.h) before any pixel buffer is made; a file
// that is cut short or corrupt is an error ("damaged PNG: ..."), and so is anything that is not
// a regular file.
std::string readImage(const std::string& path, Image& image, std::vector<std::string>& warnings);
std::string readImage(const std::string& path, Image& image, std::vector<std::string>& warnings,
                      const ImageLimits& limits);
// The encoding an output of `format` gets from an input encoded as `input`: the input's own
// where the formats match, the format's defaults otherwise.
Encoding encodingFor(FileFormat format, const Encoding& input);
// "" when a file of `format` can hold `image`, else why not.
std::string formatCanHold(FileFormat format, const Image& image);
// Writes through a temporary file in the same folder, renamed over `path` only when complete.
std::string writeImage(const std::string& path, const Image& image);
// Writes `image` as a file of `format` into the temporary file `path`
// (openTemporaryForWriting), its metadata with it in the one write; with `rows`, each row once
// it is finished (RUN_ENDED when the run fails first).
std::string encodePixels(const std::string& path, FileFormat format, const Image& image,
                         const FinishedRows* rows = nullptr);
// For a writer that has encoded rows [0, rows) of `image` and is their last reader: their memory
// goes back to the system, in whole 2 MB blocks beyond `released` (bytes from the buffer's
// start, updated), so that an image written as it is made need not be held whole. Read again,
// those rows are zero. Small buffers (not mapped) keep their memory.
void releaseRows(const Image& image, int32_t rows, size_t& released);

// The codecs, one file each; they read a whole file and write to `path` as given. A reader reads
// the header, checks it against `limits`, then reads rows (strips, tiles) in turn and stops at
// the first error.
std::string readPng(const std::string& path, Image& image, std::vector<std::string>& warnings,
                    const ImageLimits& limits);
std::string writePng(const std::string& path, const Image& image,
                     const FinishedRows* rows = nullptr);
std::string readJpeg(const std::string& path, Image& image, std::vector<std::string>& warnings,
                     const ImageLimits& limits);
std::string writeJpeg(const std::string& path, const Image& image,
                      const FinishedRows* rows = nullptr);
std::string readTiff(const std::string& path, Image& image, std::vector<std::string>& warnings,
                     const ImageLimits& limits);
std::string writeTiff(const std::string& path, const Image& image,
                      const FinishedRows* rows = nullptr);
// A 32-bit float RGB TIFF from `width` x `height` x 3 samples.
std::string writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                           const float* rgb);

} // namespace canvas
