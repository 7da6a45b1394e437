// Writing a surface, or a rectangle of it, as an 8-bit RGB PNG file.
#pragma once

#include "win16/gdi/surface.h"

#include <string>

namespace win16 {

// Empty string on success, else the reason. `area` is cut to the surface; an empty area
// is an error. Written to a temporary name beside `path`, then renamed over it.
std::string writePng(const std::string& path, const Surface& surface);
std::string writePng(const std::string& path, const Surface& surface, PixelRect area);

} // namespace win16
