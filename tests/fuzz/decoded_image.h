// What every image reader promises of an image it returns: a geometry that fits its planes,
// and every pixel byte there to read.
#pragma once

#include "core/image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace zedova::fuzz {

// The readers' limits under fuzzing: the process's defaults, but a fuzz input never needs more
// than 64 megapixels or 448 MB, or 16 MB of text and metadata. Below the 512 MB that
// scripts/fuzz lets one allocation take, so what passes the limits never counts as huge, and
// what goes past them does.
inline const core::ImageLimits& fuzzLimits() {
    static const core::ImageLimits limits = [] {
        core::ImageLimits made;
        made.pixels = uint64_t(1) << 26;
        made.memory = uint64_t(448) << 20;
        made.metadata = uint64_t(16) << 20;
        made.threads = 2; // so that a file of many strips takes the reading on several threads
        return made;
    }();
    return limits;
}

// Aborts on a broken promise; reads every byte, so a short buffer shows under ASan.
inline void checkDecoded(const std::string& error, const core::Image& image) {
    if (!error.empty())
        return;
    if (image.width <= 0 || image.height <= 0 || !image.pixels ||
        image.planes != core::planesFor(image.colour, image.hasAlpha))
        std::abort();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < image.byteCount(); ++i)
        sum = uint8_t(sum + image.pixels[i]);
}

} // namespace zedova::fuzz
