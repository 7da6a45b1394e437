// The byte-exact records the host and the module share: the filter block, its window info,
// the About block, the parameter record and its blocks, the service requests and the coordinate
// map, with checked offsets and sizes. Both sides include this one header.
#pragma once

#include "abi/host_protocol.h"
#include "win16/kernel/far_ptr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hostabi {

// A far pointer where a record may hold it unaligned (the packed records): four bytes that
// convert to and from a FarPtr by value, so that no FarPtr object is ever bound at an odd
// address. Records that keep their far pointers aligned hold FarPtr itself.
struct FarField {
    uint8_t bytes[4] = {};

    constexpr FarField() = default;
    FarField(FarPtr pointer) { std::memcpy(bytes, &pointer.raw, sizeof bytes); }
    operator FarPtr() const {
        uint32_t raw;
        std::memcpy(&raw, bytes, sizeof raw);
        return FarPtr(raw);
    }
    explicit operator bool() const { return FarPtr(*this).raw != 0; }
    uint16_t selector() const { return FarPtr(*this).selector(); }
    uint16_t offset() const { return FarPtr(*this).offset(); }
};
static_assert(sizeof(FarField) == 4 && alignof(FarField) == 1);

#pragma pack(push, 1)

// A rectangle of the host's records: bottom and right lie one past the area. Packed, as the
// records hold it at odd offsets (maskRect at 93).
struct Rect16 {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend constexpr bool operator==(const Rect16&, const Rect16&) = default;
};
static_assert(sizeof(Rect16) == 8);

// The block the host passes with every selector but About. The host owns it and may keep its
// own data in the hostOnly gaps; it is at least 187 bytes long. Many fields are unaligned: the
// module reads and writes them one at a time through the block's far pointer.
struct FilterHostRecord {
    uint8_t hostOnly0[4];      // 0: the host's
    FarField cancelQuery;      // 4: CancelQueryProc
    FarField progressReport;   // 8: ProgressReportProc
    FarField paramHandle;      // 12: cell holding a far pointer to the ParameterRecord
    uint8_t hostOnly16[4];     // 16: the host's
    int16_t planeCount;        // 20: interleaved planes, one byte each
    Rect16 selectionRect;      // 22: image coordinates
    uint8_t hostOnly30[16];    // 30: the host's
    int32_t memoryRequest;     // 46: module, Prepare [bytes]
    Rect16 sourceRect;         // 50: module
    int16_t sourceFirstPlane;  // 58: module
    int16_t sourceLastPlane;   // 60: module
    Rect16 destRect;           // 62: module, the next tile
    int16_t destFirstPlane;    // 70: module
    int16_t destLastPlane;     // 72: module
    FarField sourcePixels;     // 74: host, first byte of sourceRect
    int32_t sourceStride;      // 78: [bytes per row]
    FarField destPixels;       // 82: host, first byte of destRect
    int32_t destStride;        // 86: [bytes per row]
    uint8_t floatingSelection; // 90
    uint8_t maskAvailable;     // 91
    uint8_t autoMaskFlag;      // 92: module sets 0 when it applies the mask itself
    Rect16 maskRect;           // 93: module
    FarField maskPixels;       // 101: host, one weight byte per pixel
    int32_t maskStride;        // 105: [bytes per row]
    uint8_t hostOnly109[12];   // 109: the host's
    FarField serviceProc;      // 121: HostServiceProc
    int16_t colourMode;        // 125
    uint8_t hostOnly127[56];   // 127: the host's
    FarField windowInfo;       // 183: HostWindowInfo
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

#pragma pack(pop)

// The host's window record; the module reads only the main window, the owner of its dialogs
// and message boxes.
struct HostWindowInfo {
    uint16_t mainWindow; // 0: window handle
};
static_assert(sizeof(HostWindowInfo) == 2);
static_assert(offsetof(HostWindowInfo, mainWindow) == 0);

// The block of the About selector, in place of a FilterHostRecord.
struct AboutBlock {
    FarPtr windowInfo; // 0: HostWindowInfo
};
static_assert(sizeof(AboutBlock) == 4);
static_assert(offsetof(AboutBlock, windowInfo) == 0);

// The filter's settings, kept by the host between runs.
struct ParameterRecord {
    int16_t amount; // 0: -100..100
    int16_t ridges; // 2: 1..20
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

// What paramHandle points to: a cell holding a far pointer to the ParameterRecord.
struct ParameterHandleCell {
    FarPtr record; // 0
};
static_assert(sizeof(ParameterHandleCell) == 4);
static_assert(offsetof(ParameterHandleCell, record) == 0);

// The block the module allocates when the host has no parameters yet: the cell points at the
// record in the same block. The host owns it from then on. A host that builds its own block
// needs only the cell and the record (ParameterBlock below, 10 bytes).
struct ModuleParameterBlock {
    ParameterHandleCell cell; // 0: far pointer to byte 4
    ParameterRecord record;   // 4
    uint8_t spare[42];        // 10: zeroed
};
static_assert(sizeof(ModuleParameterBlock) == 52);
static_assert(offsetof(ModuleParameterBlock, cell) == 0);
static_assert(offsetof(ModuleParameterBlock, record) == 4);
static_assert(offsetof(ModuleParameterBlock, spare) == 10);

// A parameter block the host builds itself: the module's without its spare bytes.
#pragma pack(push, 1)
struct ParameterBlock {
    FarField cell;          // 0: -> record
    ParameterRecord record; // 4
};
#pragma pack(pop)
static_assert(sizeof(ParameterBlock) == 10);
static_assert(offsetof(ParameterBlock, cell) == 0 && offsetof(ParameterBlock, record) == 4);

// Service 16: resample one plane through a coordinate map (MapEntry below). Built afresh for
// every call. Packed to 2 for its 42 bytes: keep instances 4-aligned (alignas(4)) so its far
// pointers are.
#pragma pack(push, 2)
struct ResampleRequest {
    FarField map;             //  0: rows x columns entries of (y, x) [16.16], row-major
    FarField source;          //  4: the plane's byte in the first source pixel
    FarField dest;            //  8: the plane's byte in the first destination pixel
    int16_t rows;             // 12
    int16_t columns;          // 14
    int32_t sourceRowStride;  // 16: [bytes]
    int32_t sourceColumnStep; // 20: [bytes]
    int32_t destRowStride;    // 24: [bytes]
    int32_t destColumnStep;   // 28: [bytes]
    int16_t boundsTop;        // 32: note the order: top, bottom, left, right
    int16_t boundsBottom;     // 34
    int16_t boundsLeft;       // 36
    int16_t boundsRight;      // 38
    int16_t option;           // 40: the option service's answer minus one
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
#pragma pack(pop)

// One entry of a coordinate map: where in the source a destination pixel comes from.
struct MapEntry {
    int32_t y; // 0 [16.16], selection frame
    int32_t x; // 4 [16.16]
};
static_assert(sizeof(MapEntry) == 8);
static_assert(offsetof(MapEntry, y) == 0 && offsetof(MapEntry, x) == 4);

// An area of a pixel map as four int32: top, left, bottom, right.
struct PixelArea {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
    friend constexpr bool operator==(const PixelArea&, const PixelArea&) = default;
};
static_assert(sizeof(PixelArea) == 16);

// Service 19: draw part of a pixel map into a device context.
struct DisplayRequest {
    PixelArea area;         //  0
    int32_t destY;          // 16: position of the area's top-left pixel in the context
    int32_t destX;          // 20
    FarPtr pixelMap;        // 24: PixelMapDescriptor
    uint16_t deviceContext; // 28: device-context handle
    int16_t reserved;       // 30: 0
};
static_assert(sizeof(DisplayRequest) == 32);
static_assert(offsetof(DisplayRequest, area) == 0);
static_assert(offsetof(DisplayRequest, destY) == 16);
static_assert(offsetof(DisplayRequest, destX) == 20);
static_assert(offsetof(DisplayRequest, pixelMap) == 24);
static_assert(offsetof(DisplayRequest, deviceContext) == 28);
static_assert(offsetof(DisplayRequest, reserved) == 30);

// A pixel map for service 19 (the live preview's).
struct PixelMapDescriptor {
    int32_t zero0;      //  0: 0
    int32_t zero4;      //  4: 0
    int32_t zero8;      //  8: 0
    int32_t columns;    // 12
    int32_t rows;       // 16
    int32_t colourMode; // 20: the host record's colourMode, widened
    int32_t rowStride;  // 24: columns x planes [bytes]
    int32_t columnStep; // 28: planes [bytes]
    int32_t one;        // 32: 1 (the int16 pair 1, 0)
    FarPtr pixels;      // 36: first byte, planes interleaved
};
static_assert(sizeof(PixelMapDescriptor) == 40);
static_assert(offsetof(PixelMapDescriptor, zero0) == 0);
static_assert(offsetof(PixelMapDescriptor, zero4) == 4);
static_assert(offsetof(PixelMapDescriptor, zero8) == 8);
static_assert(offsetof(PixelMapDescriptor, columns) == 12);
static_assert(offsetof(PixelMapDescriptor, rows) == 16);
static_assert(offsetof(PixelMapDescriptor, colourMode) == 20);
static_assert(offsetof(PixelMapDescriptor, rowStride) == 24);
static_assert(offsetof(PixelMapDescriptor, columnStep) == 28);
static_assert(offsetof(PixelMapDescriptor, one) == 32);
static_assert(offsetof(PixelMapDescriptor, pixels) == 36);

} // namespace hostabi
