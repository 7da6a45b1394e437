// Small generated test images for the scenarios, and digests of decoded pixels.
#pragma once

#include "core/image.h"

#include <string>

namespace e2e {

// Kinds: grey, rgb, rgba, greya, cmyk, cmyka (a pattern of stripes and gradients, asymmetric
// so that a wrong axis shows), mask (a grey weight rising from left to right), fade (grey: the
// alpha plane of the kinds with one), icc-rgb (rgb with a small embedded profile).
std::string makeTestImage(const std::string& path, const std::string& kind, int32_t width,
                          int32_t height);

// FNV-1a 64 of the geometry and the pixels, 16 hex digits; "" when the file does not read.
std::string pixelDigest(const std::string& path, std::string& error);

} // namespace e2e
