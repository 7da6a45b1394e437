// Small pictures made at test time for the command-line tests of the host.
#pragma once

#include "core/image.h"

#include <string>

namespace core {

// An asymmetric pattern, different in every plane.
Image testPicture(ColourKind colour, bool alpha, int32_t width, int32_t height);

// Writes testPicture(...) to `path` in the format its extension names; "" or the error.
std::string writeTestPicture(const std::string& path, ColourKind colour, bool alpha, int32_t width,
                             int32_t height);

} // namespace core
