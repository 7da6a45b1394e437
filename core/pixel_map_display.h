// Service 19: drawing a module's pixel map into a device context, and the records it reads.
#pragma once

#include "core/host_records.h"
#include "win16/gdi/surface.h"

#include <cstddef>
#include <cstdint>

namespace canvas {

#pragma pack(push, 1)

// Four int32 of an area of a pixel map: top, left, bottom, right.
struct PixelArea {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};
static_assert(sizeof(PixelArea) == 16);

// What the module hands to service 19.
struct DisplayRequest {
    PixelArea area;         //  0: part of the pixel map to draw
    int32_t destY;          // 16: where its top-left pixel goes in the context
    int32_t destX;          // 20
    FarPtr pixelMap;        // 24: PixelMapDescriptor
    uint16_t deviceContext; // 28
    int16_t reserved;       // 30
};
static_assert(sizeof(DisplayRequest) == 32);
static_assert(offsetof(DisplayRequest, destY) == 16 && offsetof(DisplayRequest, destX) == 20);
static_assert(offsetof(DisplayRequest, pixelMap) == 24);
static_assert(offsetof(DisplayRequest, deviceContext) == 28);
static_assert(offsetof(DisplayRequest, reserved) == 30);

struct PixelMapDescriptor {
    int32_t zero0;      //  0
    int32_t zero4;      //  4
    int32_t zero8;      //  8
    int32_t columns;    // 12
    int32_t rows;       // 16
    int32_t colourMode; // 20: 1 grey, 3 RGB, 4 CMYK
    int32_t rowStride;  // 24: [bytes]
    int32_t columnStep; // 28: [bytes], the planes of a pixel
    int32_t one;        // 32
    FarPtr pixels;      // 36: first byte, planes interleaved
};
static_assert(sizeof(PixelMapDescriptor) == 40);
static_assert(offsetof(PixelMapDescriptor, columns) == 12);
static_assert(offsetof(PixelMapDescriptor, rows) == 16);
static_assert(offsetof(PixelMapDescriptor, colourMode) == 20);
static_assert(offsetof(PixelMapDescriptor, rowStride) == 24);
static_assert(offsetof(PixelMapDescriptor, columnStep) == 28);
static_assert(offsetof(PixelMapDescriptor, pixels) == 36);

#pragma pack(pop)

// One pixel of `planes` interleaved bytes as a screen pixel 0x00RRGGBB: one plane is grey,
// three RGB, four CMYK when the colour mode is COLOUR_MODE_CMYK, else RGB with the fourth ignored.
uint32_t screenPixel(const uint8_t* pixel, int planes, int32_t colourMode);

// The area of the map as screen pixels: one plane is grey, three RGB, four CMYK when the
// colour mode is COLOUR_MODE_CMYK (else RGB with the fourth ignored). The area is cut to the map;
// the pixels are read through the map's far pointer (a bad one raises ProtectionFault).
win16::Surface pixelMapSurface(const PixelMapDescriptor& map, const PixelArea& area);

// Service 19: the request's area drawn at (destX, destY) of its device context.
void displayRequest(const DisplayRequest& request);

} // namespace canvas
