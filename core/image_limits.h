// How large an image a reader may make, checked from the file's header before any pixel buffer.
#pragma once

#include "core/expected.h"

#include <cstdint>
#include <string>

namespace core {

// The pixel limit by default: the largest selection the module takes, 32767 x 32767.
constexpr uint64_t DEFAULT_PIXEL_LIMIT = uint64_t(32767) * 32767;
// The text and metadata chunks of one file by default, decoded: the largest XMP packets and ICC
// profiles met in practice are a few MB.
constexpr uint64_t DEFAULT_METADATA_LIMIT = uint64_t(64) << 20;
// Text chunks a file may have read; beyond them none is read (libpng stores each in a list
// that it grows by 8 at a time: tens of thousands cost seconds).
constexpr int LARGEST_TEXT_CHUNK_COUNT = 1000;

// What a filter run takes: the module's selection is 16-bit, the platform maps buffers below 2 GB.
constexpr int64_t MODULE_LARGEST_SIDE = 32767;
constexpr uint64_t PLATFORM_LARGEST_BUFFER = (uint64_t(1) << 31) - 1;

struct ImageLimits {
    uint64_t pixels = DEFAULT_PIXEL_LIMIT;      // width x height
    uint64_t memory = 0;                        // [bytes] all the buffers of one read together
    uint64_t metadata = DEFAULT_METADATA_LIMIT; // [bytes] text and metadata, decoded, together
    // What the pixels' user can take besides (apply: the module's 32767 a side and the
    // platform's 2 GB a buffer); refused with `userText` instead of the limit's advice.
    int64_t side = INT64_MAX;
    uint64_t imageBytes = UINT64_MAX;
    std::string userText;
    int threads = 1; // a reader may decode on this many (TIFF strips)
};

// The limits of this process: $ZEDOVA_PIXEL_LIMIT pixels (default 32767 x 32767),
// $ZEDOVA_MEMORY_LIMIT bytes (default the machine's physical memory) and
// $ZEDOVA_METADATA_LIMIT bytes of decoded text and metadata (default 64M). A value is a whole
// number with an optional K, M, G or T (powers of 1024), e.g. 2G. A variable that is not a size
// is a value error naming it.
Expected<ImageLimits> processImageLimits();

// Whether a `width` x `height` image of `planes` bytes a pixel, with `extraBytes` of buffers
// besides, is within `limits`: a too-large error "too large: ..." saying which limit and how to
// raise it (or the user's own `userText`), a damaged one for a size of no pixels.
Expected<void> checkImageSize(const ImageLimits& limits, int64_t width, int64_t height, int planes,
                              uint64_t extraBytes = 0);

// Whether `metadataBytes` of decoded text and metadata are within the metadata limit and, with
// the `imageBytes` a read of a `width` x `height` image needs besides, within the memory limit;
// else a too-large error "too large: ..." saying which limit and how to raise it. A reader may
// stop counting once past either: the message gives no total.
Expected<void> checkMetadataSize(const ImageLimits& limits, int64_t width, int64_t height,
                                 uint64_t imageBytes, uint64_t metadataBytes);

// "12.3 GB", "640 KB": a size for messages.
std::string bytesText(uint64_t bytes);

} // namespace core
