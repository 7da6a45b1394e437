// The module's runs on pixels the Python extension holds: values checked by the command line's
// own parser (same rules, same messages), one run at a time in the process.
#pragma once

#include "core/host_records.h"
#include "core/image_filter.h"
#include "core/module_listing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zedova_python {

// What went wrong, so the extension raises the matching Python exception.
enum class Failure { none, value, runtime };

struct RunError {
    Failure kind = Failure::none;
    std::string message;

    explicit operator bool() const { return kind != Failure::none; }
};

// The parameters as the command line's option values, e.g. amount "10".
struct FilterValues {
    std::string mode = "pond";
    std::string amount = "10";
    std::string ridges = "5";
    std::string interpolation = "bilinear";
    std::optional<std::string> rect;    // "top,left,bottom,right"
    std::optional<std::string> threads; // that sample tiles; none: the command line's default
};

// An interleaved image of `planes` planes, 1 or 2 bytes a sample, rows packed.
struct ArrayImage {
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    int16_t bytesPerSample = 1;
    bool cmyk = false; // four or five planes are CMYK (and alpha), not RGBA
    uint8_t* pixels = nullptr;
};

// The mask of a run: none, one byte a pixel of the image's size, or the image's alpha plane.
struct ArrayMask {
    const uint8_t* bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

// "" or why an image of `height` x `width` x `planes` samples of `bytesPerSample` is refused
// for its size, as filterArray refuses it: checked on the array's shape alone, before anything
// copies it (a strided view may claim gigabytes of the memory it shares).
RunError checkImageShape(int64_t height, int64_t width, int64_t planes, int bytesPerSample);

// The same for a mask of `height` x `width` for an image (or map) of `targetHeight` x
// `targetWidth` called `target`: it must be that size.
RunError checkMaskShape(int64_t height, int64_t width, int64_t targetHeight, int64_t targetWidth,
                        const std::string& target);

// Filters `source` into `dest` (same geometry, memory of its own) through the module at
// `modulePath`. Pixels outside the rectangle come from the source.
RunError filterArray(const std::string& modulePath, const FilterValues& values,
                     const ArrayImage& source, const ArrayImage& dest, const ArrayMask& mask);

// The map of a `width` x `height` selection (option values as for --width and --height).
// `map` gets width x height entries, row-major [16.16].
RunError mapArray(const std::string& modulePath, const std::string& width,
                  const std::string& height, const FilterValues& values, const ArrayMask& mask,
                  int32_t& mapWidth, int32_t& mapHeight, std::vector<canvas::MapEntry>& map);

RunError listModule(const std::string& modulePath, canvas::ModuleListing& listing);

} // namespace zedova_python
