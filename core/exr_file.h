// OpenEXR files: the 32-bit float RGB pictures that compositing tools take as ST maps.
#pragma once

#include "core/expected.h"

#include <cstdint>
#include <string>

namespace core {

// `width` x `height` x 3 samples, row-major, as channels R, G and B of type FLOAT, ZIP
// compressed. Fails as an io error with the library's words for it, or out of memory.
Expected<void> writeFloatExr(const std::string& path, int32_t width, int32_t height,
                             const float* rgb);

} // namespace core
