// An image in memory and reading/writing it as PNG, JPEG or TIFF.
#pragma once

#include "core/expected.h"
#include "core/finished_rows.h"
#include "core/image_limits.h"
#include "core/metadata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

enum class ColourKind { grey, rgb, cmyk };

enum class FileFormat { unknown, png, jpeg, tiff };

// TIFF's code for Deflate (zlib) compression, the one TIFF readers expect; 32946, its old
// unofficial code, is read as the same.
constexpr uint16_t TIFF_DEFLATE = 8;

// How a file was encoded: the output keeps it where the formats match, options override it.
struct Encoding {
    FileFormat format = FileFormat::unknown; // of the file it describes
    // Grey samples of 1, 2 or 4 bits in the file (0: 8 or 16), read as 8-bit grey with the levels
    // spread over 0..255 (1 bit: 0 and 255): an output whose every sample is such a level is
    // written at that depth again (PNG and TIFF), else as 8-bit grey. For a palette, the bits of
    // an index.
    int16_t packedBits = 0;
    // TIFF: libtiff's COMPRESSION_* and PREDICTOR_* values, planes one after the other, tiles of
    // a size (0 x 0: strips), packed grey stored with 0 as white.
    uint16_t tiffCompression = 1; // none
    uint16_t tiffPredictor = 1;   // none
    bool tiffSeparatePlanes = false;
    // TIFF: signed samples, held in the image offset by half their range (-128 as 0, 127 as
    // 255), so that the filter's sampling treats them in order; alpha that the file stores
    // premultiplied (associated), held straight; BigTIFF.
    bool tiffSignedSamples = false;
    bool tiffAssociatedAlpha = false;
    bool tiffBig = false;
    uint32_t tiffTileWidth = 0;
    uint32_t tiffTileHeight = 0;
    bool tiffMinIsWhite = false;
    // PNG: Adam7 interlace, zlib level (-1: zlib's default), and the palette of an indexed file
    // (read as RGB, or RGBA with the alpha of its tRNS entries): an output whose every pixel is
    // one of its entries is written indexed again.
    bool pngInterlaced = false;
    int pngLevel = -1;
    std::vector<uint8_t> pngPalette;      // red, green, blue of each entry
    std::vector<uint8_t> pngPaletteAlpha; // the alpha of the first entries (the rest opaque)
    // JPEG: quality 1..100 (estimated from the quantisation tables when read), the luma plane's
    // sampling factors (2 x 2 is 4:2:0, 1 x 1 is 4:4:4), progressive scans.
    int jpegQuality = 92;
    int jpegLumaWidth = 2;
    int jpegLumaHeight = 2;
    bool jpegProgressive = false;
};

// Pixels per unit of length; 0 where the file says nothing.
struct Resolution {
    enum class Unit { none, inch, centimetre }; // none: only the aspect ratio is known
    double x = 0;
    double y = 0;
    Unit unit = Unit::none;
    bool known() const { return x > 0 && y > 0; }
    bool operator==(const Resolution&) const = default;
};

// Pixel memory: large buffers are mapped on their own with huge pages allowed, since a
// distortion reads all over the source and small pages would miss the TLB at every step.
struct PixelRelease {
    size_t mappedBytes = 0; // 0: from new[]
    bool lent = false;      // owned elsewhere (source_rows.h): nothing to release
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
// The same for a reader, whose sizes were checked against its limits: an out-of-memory error
// "out of memory for W x H pixels" when they cannot be had.
Expected<void> makeImage(Image& image, int32_t width, int32_t height, ColourKind colour,
                         bool hasAlpha, int16_t bytesPerSample = 1);

// A reader's failure from its library's message: damaged ("damaged PNG: ..."), or out of memory
// ("out of memory: ...") or too large ("too large: ...") when the library ran out of memory or
// into its allocation limit rather than into bad data.
Error readFailure(const char* format, const std::string& message);

FileFormat formatFromExtension(const std::string& path);
FileFormat formatFromSignature(const uint8_t* bytes, size_t count);

// A file whose own header gives no unit of length (a JPEG without a JFIF segment, or with one
// that gives only the aspect ratio) takes the resolution its EXIF states (image.metadata), when
// that has a unit or the header gave nothing at all; readImage does it.
void takeExifResolution(Image& image);

// Each fills `image` or returns an error whose message does not name the file: io for a file
// that cannot be opened or read (with errno) and for anything that is not a regular file; too
// large for one over `limits` (by default the process's, image_limits.h), checked from the
// header before any pixel buffer is made; damaged for one that is cut short or corrupt
// ("damaged PNG: ..."), empty, of no known format or of a kind not read ("unsupported TIFF:
// ..."); out of memory. Warnings (such as metadata that cannot be read) are appended to
// `warnings`.
Expected<void> readImage(const std::string& path, Image& image, std::vector<std::string>& warnings);
Expected<void> readImage(const std::string& path, Image& image, std::vector<std::string>& warnings,
                         const ImageLimits& limits);
// The encoding an output of `format` gets from an input encoded as `input`: the input's own
// where the formats match, the format's defaults otherwise (but for the grey depth, which PNG
// and TIFF both hold).
Encoding encodingFor(FileFormat format, const Encoding& input);
// Whether every sample of `image` is a level of `encoding.packedBits` grey, so that it can be
// written at that depth; false for anything but 8-bit grey without alpha.
bool fitsPackedGrey(const Image& image, const Encoding& encoding);
// One row of 8-bit samples at `bits` a sample (levels of 0..255 as fitsPackedGrey takes them),
// first pixel in the highest bits, inverted when `inverted`; `out` holds (count * bits + 7) / 8.
void packGreyRow(const uint8_t* samples, size_t count, int bits, bool inverted, uint8_t* out);
// Whether a file of `format` can hold `image`; a value error says why not ("JPEG cannot hold an
// alpha plane; ...").
Expected<void> formatCanHold(FileFormat format, const Image& image);
// Writes through a temporary file in the same folder, renamed over `path` only when complete;
// an encoder that works in bands or pieces (JPEG, PNG) uses up to `threads` threads, the file
// the same for any. Fails as formatCanHold, or with an io error (errno kept where a call
// failed: a full disk, a folder that cannot be written), or cancelled by a cancel signal.
Expected<void> writeImage(const std::string& path, const Image& image, int threads = 1);
// Writes `image` as a file of `format` into the temporary file `path`
// (openTemporaryForWriting), its metadata with it in the one write; with `rows`, each row once
// it is finished (a fault, RUN_ENDED, when the run fails first), on up to `threads` threads as
// writeImage.
Expected<void> encodePixels(const std::string& path, FileFormat format, const Image& image,
                            const FinishedRows* rows = nullptr, int threads = 1);
// A writer's failure from its message: a fault for RUN_ENDED, an io error with `errnum` when the
// message ends in its text (the writer's last call failed with it), out of memory when the
// library ran out of it, else an io error.
Error writeFailure(const std::string& message, int errnum);
// For a writer that has encoded rows [0, rows) of `image` and is their last reader: their memory
// goes back to the system, in whole 2 MB blocks beyond `released` (bytes from the buffer's
// start, updated), so that an image written as it is made need not be held whole. Read again,
// those rows are zero. Small buffers (not mapped) keep their memory. `finished`, the run's,
// hears that the rows are written (FinishedRows::written).
void releaseRows(const Image& image, int32_t rows, size_t& released,
                 const FinishedRows* finished = nullptr);

// The codecs, one file each; they read a whole file and write to `path` as given. A reader reads
// the header, checks it against `limits`, then reads rows (strips, tiles) in turn and stops at
// the first error.
Expected<void> readPng(const std::string& path, Image& image, std::vector<std::string>& warnings,
                       const ImageLimits& limits);
// The image data is deflated in pieces on `threads` threads (0: threadCount(0)).
Expected<void> writePng(const std::string& path, const Image& image,
                        const FinishedRows* rows = nullptr, int threads = 1);
Expected<void> readJpeg(const std::string& path, Image& image, std::vector<std::string>& warnings,
                        const ImageLimits& limits);
// A baseline image of more than one band (jpeg_bands.h) is encoded a band per thread.
Expected<void> writeJpeg(const std::string& path, const Image& image,
                         const FinishedRows* rows = nullptr, int threads = 1);
// The most 8 x 8 blocks of its first plane that a JPEG stream of `bytes` is taken to hold:
// Huffman coding spends at least a bit on each; arithmetic coding, which can spend far less, is
// held to JPEG_ARITHMETIC_BLOCKS_A_BYTE.
constexpr uint64_t JPEG_ARITHMETIC_BLOCKS_A_BYTE = 4096;
uint64_t jpegLargestBlocks(bool arithmetic, uint64_t bytes);
// Whether a stream of `bytes` holds `blocks` (jpegLargestBlocks), else a damaged error saying
// why not, for a file of `format` ("JPEG", "TIFF") claiming `width` x `height` pixels.
Expected<void> checkJpegStreamHolds(bool arithmetic, uint64_t blocks, uint64_t bytes,
                                    uint64_t width, uint64_t height, const char* format);
Expected<void> readTiff(const std::string& path, Image& image, std::vector<std::string>& warnings,
                        const ImageLimits& limits);
Expected<void> writeTiff(const std::string& path, const Image& image,
                         const FinishedRows* rows = nullptr);
// A 32-bit float RGB TIFF from `width` x `height` x 3 samples.
Expected<void> writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                              const float* rgb);

} // namespace core
