// Service 19: drawing a module's pixel map into a device context.
#pragma once

#include "core/host_records.h"
#include "win16/gdi/surface.h"

#include <cstddef>
#include <cstdint>

namespace core {

// One pixel of `planes` interleaved bytes as a screen pixel 0x00RRGGBB: one plane is grey,
// three RGB, four CMYK when the colour mode is COLOUR_MODE_CMYK, else RGB with the fourth ignored.
uint32_t screenPixel(const uint8_t* pixel, int planes, int32_t colourMode);

// The area of the map as screen pixels: one plane is grey, three RGB, four CMYK when the
// colour mode is COLOUR_MODE_CMYK (else RGB with the fourth ignored). The area is cut to the map;
// the pixels are read through the map's far pointer (a bad one raises ProtectionFault).
win16::Surface pixelMapSurface(const PixelMapDescriptor& map, const PixelArea& area);

// Service 19: the request's area drawn at (destX, destY) of its device context.
void displayRequest(const DisplayRequest& request);

} // namespace core
