// FilterState: the module's one state record, zero at load, kept from call to call.
#pragma once

#include "protocol/host_protocol.h"
#include "protocol/host_records.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

struct FilterState {
    // The profile diagram (entries 0..100 used).
    int32_t diagramProfile[120];
    int32_t diagramSine[130];     // Fract [2.30]
    int32_t diagramCosine[130];   // Fract [2.30]
    win16::HDC memoryDC;          // holds diagramBitmap while the dialog is up
    win16::HBITMAP diagramBitmap; // 129 x 129
    win16::HINSTANCE moduleInstance;

    // The live preview.
    PixelMapDescriptor previewPixelMap;
    int16_t previewRows;
    int16_t previewColumns;
    int16_t previewScale;    // selection pixels per preview pixel
    PixelArea previewBounds; // shown area of the preview pixel map

    // Geometry and progress of the run.
    int32_t profileExtent; // 4 x the larger selection side: where the profile ends (32-bit:
                           // sides up to 32767 overflow 16 bits)
    int32_t progressTotal; // selectionWidth x selectionHeight
    int32_t progressDone;
    int32_t tileWidth;  // columns of a full destination tile
    int32_t tileHeight; // rows of a full destination tile
    int16_t resultCode; // result of the current call
    FarPtr hostRecord;  // FilterHostRecord of the current call (AboutBlock for About)
    int32_t selectionHeight;
    int32_t selectionWidth;

    // Working copy of the ParameterRecord.
    int16_t amount;
    int16_t ridges;
    int16_t mode;

    int32_t heightToWidth;  // Fixed [16.16]
    int32_t widthToHeight;  // Fixed [16.16]
    int16_t previewPlanes;  // 1, 3 or 4
    int16_t resampleOption; // option answer minus one
    int16_t centreX;        // selection frame
    int16_t centreY;        // selection frame
    int32_t profileRadius;  // largest distance index that occurs (32-bit, as profileExtent)

    // Blocks of the run, from allocBlock.
    FarPtr rippleTable;      // mode 0 sines, mode 1 scales, mode 2 displacements
    FarPtr cosineTable;      // mode 0 cosines
    FarPtr angleIndexTable;  // mode 0 sine/cosine index per distance index
    uint8_t dialogWanted;    // the host asked for the parameters dialog
    FarPtr coordinateBuffer; // CoordinateMap of one tile
};

// The one instance; static storage, so zero when the module is loaded.
extern FilterState filterState;

// The current call's FilterHostRecord fields.
template <class Field>
typename Field::Type readHost(Field field) {
    return readField(filterState.hostRecord, field);
}

template <class Field>
void writeHost(Field field, const typename Field::Type& value) {
    writeField(filterState.hostRecord, field, value);
}

} // namespace zedova
