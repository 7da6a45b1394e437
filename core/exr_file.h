// OpenEXR files: the 32-bit float RGB pictures that compositing tools take as ST maps.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// `width` x `height` x 3 samples, row-major, as channels R, G and B of type FLOAT, ZIP
// compressed. Returns "" or the reason.
std::string writeFloatExr(const std::string& path, int32_t width, int32_t height, const float* rgb);

} // namespace core
