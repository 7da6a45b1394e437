// What the TIFF reader and writer share: libtiff's messages for one file, the opening of a file
// through libtiff, and the conversions and codings both sides apply.
#pragma once

#include "core/image.h"

#include <cstdint>
#include <map>
#include <string>
#include <tiffio.h>
#include <utility>

namespace core::tiff_io {

// libtiff's messages for one file. While the pixels are read a warning counts as damage
// (a strip cut short, a fax line that ends early); in the header it is dropped.
struct TiffMessages {
    std::string path; // dropped where libtiff starts a message with it
    std::string error;
    bool readingPixels = false;
};

// A file written through libtiff where bytes may be placed ahead, with pwrite, where libtiff is
// to write them later: libtiff's write of the same buffer's bytes to that place only moves on.
// Its end is where libtiff's writes end (bytes placed beyond are cut off at the close).
struct PlacedFile {
    int descriptor = -1;
    uint64_t at = 0, end = 0; // libtiff's place in the file, and the end of what it wrote
    std::map<uint64_t, std::pair<const void*, size_t>> placed; // offset: the bytes' buffer
    // Buffers whose bytes stand for what was placed, no longer what is to be written there: a
    // write from them anywhere else fails rather than write what they hold now.
    std::pair<const uint8_t*, const uint8_t*> stand{nullptr, nullptr};
};

// All of `bytes` written at `offset`, through interruptions.
bool writeAt(int descriptor, const void* data, size_t bytes, uint64_t offset);

// `largestAllocation`: libtiff's own bound on any one buffer it makes; 0 = none.
// A file opened for writing with `placed` is written through it.
TIFF* openTiff(const std::string& path, const char* mode, TiffMessages& messages,
               uint64_t largestAllocation, PlacedFile* placed = nullptr);

std::string failure(const char* what, const TiffMessages& messages);

// What the image holds against what the file stores: signs flipped, alpha straightened (`in`)
// or the other way.
void convertSamples(uint8_t* pixels, size_t count, const Image& image, bool in);

// The compression an output keeps of its input's: the common lossless ones and JPEG; others
// (the bilevel codings among them) cannot hold what is written and give none.
uint16_t writableCompression(uint16_t compression);

bool takesPredictor(uint16_t compression);

} // namespace core::tiff_io
