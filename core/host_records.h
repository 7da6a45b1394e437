// The host's own view of the records it shares with a filter module, byte for byte.
#pragma once

#include "win16/kernel/far_ptr.h"

#include <cstddef>
#include <cstdint>

namespace canvas {

using win16::FarPtr;

#pragma pack(push, 1)

// Far pointers inside these records are kept as their raw 32 bits (FarPtr::raw): the fields
// are not aligned, and a scalar can be read and written there where a FarPtr object cannot.
using FarField = uint32_t;

// A rectangle as records hold it: top, left, bottom, right; bottom and right one past the area.
struct Rect16 {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend constexpr bool operator==(const Rect16&, const Rect16&) = default;
};
static_assert(sizeof(Rect16) == 8);
static_assert(offsetof(Rect16, top) == 0 && offsetof(Rect16, left) == 2);
static_assert(offsetof(Rect16, bottom) == 4 && offsetof(Rect16, right) == 6);

// The block passed with every selector but About. Gaps are bytes the module never touches.
struct FilterHostRecord {
    uint8_t reserved0[4];
    FarField cancelQuery;    // 4: far proc int16_t(), low byte nonzero = stop
    FarField progressReport; // 8: far proc void(int32_t done, int32_t total)
    FarField paramHandle;    // 12: -> 4-byte cell -> ParameterRecord; 0 = module creates it
    uint8_t reserved16[4];
    int16_t planeCount;        // 20: interleaved planes, one byte each
    Rect16 selectionRect;      // 22: area to filter, image coordinates
    uint8_t reserved30[16];    //
    int32_t memoryRequest;     // 46: module, Prepare [bytes]
    Rect16 sourceRect;         // 50: module: source wanted; zeros at the end
    int16_t sourceFirstPlane;  // 58
    int16_t sourceLastPlane;   // 60
    Rect16 destRect;           // 62: module: next tile; zeros at the end
    int16_t destFirstPlane;    // 70
    int16_t destLastPlane;     // 72
    FarField sourcePixels;     // 74: host: top-left byte of sourceRect
    int32_t sourceStride;      // 78 [bytes]
    FarField destPixels;       // 82: host: top-left byte of destRect
    int32_t destStride;        // 86 [bytes]
    uint8_t floatingSelection; // 90
    uint8_t maskAvailable;     // 91
    uint8_t autoMaskFlag;      // 92: module sets 0 when it applies the mask itself
    Rect16 maskRect;           // 93: module: mask area wanted
    FarField maskPixels;       // 101: host: one byte per pixel
    int32_t maskStride;        // 105 [bytes]
    uint8_t reserved109[12];   //
    FarField serviceProc;      // 121: far proc int16_t(int16_t service, FarPtr block)
    int16_t colourMode;        // 125: COLOUR_MODE_GREY, _RGB or _CMYK
    uint8_t reserved127[56];   //
    FarField windowInfo;       // 183: -> HostWindowInfo
};
static_assert(sizeof(FilterHostRecord) == 187);
static_assert(offsetof(FilterHostRecord, cancelQuery) == 4);
static_assert(offsetof(FilterHostRecord, progressReport) == 8);
static_assert(offsetof(FilterHostRecord, paramHandle) == 12);
static_assert(offsetof(FilterHostRecord, planeCount) == 20);
static_assert(offsetof(FilterHostRecord, selectionRect) == 22);
static_assert(offsetof(FilterHostRecord, memoryRequest) == 46);
static_assert(offsetof(FilterHostRecord, sourceRect) == 50);
static_assert(offsetof(FilterHostRecord, sourceFirstPlane) == 58);
static_assert(offsetof(FilterHostRecord, sourceLastPlane) == 60);
static_assert(offsetof(FilterHostRecord, destRect) == 62);
static_assert(offsetof(FilterHostRecord, destFirstPlane) == 70);
static_assert(offsetof(FilterHostRecord, destLastPlane) == 72);
static_assert(offsetof(FilterHostRecord, sourcePixels) == 74);
static_assert(offsetof(FilterHostRecord, sourceStride) == 78);
static_assert(offsetof(FilterHostRecord, destPixels) == 82);
static_assert(offsetof(FilterHostRecord, destStride) == 86);
static_assert(offsetof(FilterHostRecord, floatingSelection) == 90);
static_assert(offsetof(FilterHostRecord, maskAvailable) == 91);
static_assert(offsetof(FilterHostRecord, autoMaskFlag) == 92);
static_assert(offsetof(FilterHostRecord, maskRect) == 93);
static_assert(offsetof(FilterHostRecord, maskPixels) == 101);
static_assert(offsetof(FilterHostRecord, maskStride) == 105);
static_assert(offsetof(FilterHostRecord, serviceProc) == 121);
static_assert(offsetof(FilterHostRecord, colourMode) == 125);
static_assert(offsetof(FilterHostRecord, windowInfo) == 183);

// The host's window record; the module reads only the owner window.
struct HostWindowInfo {
    uint16_t mainWindow; // 0: HWND
};
static_assert(sizeof(HostWindowInfo) == 2);

// The block of the About selector.
struct AboutBlock {
    FarField windowInfo; // 0: -> HostWindowInfo
};
static_assert(sizeof(AboutBlock) == 4);

// The filter's settings kept between runs.
struct ParameterRecord {
    int16_t amount; // 0: -100 .. 100
    int16_t ridges; // 2: 1 .. 20
    int16_t mode;   // 4: MODE_AROUND, MODE_OUT or MODE_POND
    friend constexpr bool operator==(const ParameterRecord&, const ParameterRecord&) = default;
};
static_assert(sizeof(ParameterRecord) == 6);
static_assert(offsetof(ParameterRecord, amount) == 0);
static_assert(offsetof(ParameterRecord, ridges) == 2);
static_assert(offsetof(ParameterRecord, mode) == 4);

// The record's modes.
constexpr int16_t MODE_AROUND = 0; // around the centre
constexpr int16_t MODE_OUT = 1;    // out from the centre
constexpr int16_t MODE_POND = 2;   // pond ripples

// A parameter block the host builds itself: the cell, then the record it points to.
struct ParameterBlock {
    FarField cell;          // 0: -> record
    ParameterRecord record; // 4
};
static_assert(sizeof(ParameterBlock) == 10);
static_assert(offsetof(ParameterBlock, cell) == 0 && offsetof(ParameterBlock, record) == 4);

// Service 16: resample one plane through a coordinate map.
struct ResampleRequest {
    FarField map;             // 0: rows x columns entries, y then x [16.16]
    FarField source;          // 4: the plane's byte in the first source pixel
    FarField dest;            // 8: the plane's byte in the first destination pixel
    int16_t rows;             // 12
    int16_t columns;          // 14
    int32_t sourceRowStride;  // 16 [bytes]
    int32_t sourceColumnStep; // 20 [bytes]
    int32_t destRowStride;    // 24 [bytes]
    int32_t destColumnStep;   // 28 [bytes]
    int16_t boundsTop;        // 32: note the order: top, bottom, left, right
    int16_t boundsBottom;     // 34
    int16_t boundsLeft;       // 36
    int16_t boundsRight;      // 38
    int16_t option;           // 40: the option answer minus one
};
static_assert(sizeof(ResampleRequest) == 42);
static_assert(offsetof(ResampleRequest, map) == 0);
static_assert(offsetof(ResampleRequest, source) == 4);
static_assert(offsetof(ResampleRequest, dest) == 8);
static_assert(offsetof(ResampleRequest, rows) == 12);
static_assert(offsetof(ResampleRequest, columns) == 14);
static_assert(offsetof(ResampleRequest, sourceRowStride) == 16);
static_assert(offsetof(ResampleRequest, sourceColumnStep) == 20);
static_assert(offsetof(ResampleRequest, destRowStride) == 24);
static_assert(offsetof(ResampleRequest, destColumnStep) == 28);
static_assert(offsetof(ResampleRequest, boundsTop) == 32);
static_assert(offsetof(ResampleRequest, boundsBottom) == 34);
static_assert(offsetof(ResampleRequest, boundsLeft) == 36);
static_assert(offsetof(ResampleRequest, boundsRight) == 38);
static_assert(offsetof(ResampleRequest, option) == 40);

// One entry of a coordinate map.
struct MapEntry {
    int32_t y; // 0 [16.16], selection frame
    int32_t x; // 4 [16.16]
};
static_assert(sizeof(MapEntry) == 8);
static_assert(offsetof(MapEntry, y) == 0 && offsetof(MapEntry, x) == 4);

#pragma pack(pop)

// Selectors of the entry point and its result codes.
constexpr int16_t SELECTOR_ABOUT = 0;
constexpr int16_t SELECTOR_PARAMETERS = 1;
constexpr int16_t SELECTOR_PREPARE = 2;
constexpr int16_t SELECTOR_START = 3;
constexpr int16_t SELECTOR_CONTINUE = 4;
constexpr int16_t SELECTOR_FINISH = 5;

constexpr int16_t RESULT_OK = 0;
constexpr int16_t RESULT_CANCELLED = 1;
constexpr int16_t RESULT_NO_MEMORY = -108;
constexpr int16_t RESULT_BAD_SELECTOR = -30100;

// Services of the host's service procedure.
constexpr int16_t SERVICE_QUERY = 0;
constexpr int16_t SERVICE_OPTION = 2;
constexpr int16_t SERVICE_RESAMPLE = 16;
constexpr int16_t SERVICE_DISPLAY = 19;

// Answers of the option service; the module passes them on minus one.
constexpr int32_t OPTION_NEAREST = 1;
constexpr int32_t OPTION_BILINEAR = 2;
constexpr int32_t OPTION_BICUBIC = 3;

// Colour modes this host hands on; the module only tells CMYK apart.
constexpr int16_t COLOUR_MODE_GREY = 1;
constexpr int16_t COLOUR_MODE_RGB = 3;
constexpr int16_t COLOUR_MODE_CMYK = 4;

} // namespace canvas
