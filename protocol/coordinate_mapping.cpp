// mapRow and resampleTile: far pointers resolved once per row, the per-point loop native.
#include "protocol/coordinate_mapping.h"

#include "protocol/filter_state.h"
#include "protocol/host_services.h"
#include "protocol/parameter_block.h"
#include "protocol/ripple_tables.h"
#include "win16/kernel/memory.h"

namespace zedova {

// Maps selection points to source coordinates and has the host sample them. mapRow resolves the
// mask row and the output to native pointers once, then leaves the points to engine::mapPoints.
// resampleTile follows when the tile's rows are in coordinateBuffer, and sends the host one
// request for each plane.
bool maskInUse() {
    return readHost(hostField::maskAvailable) != 0 && readHost(hostField::floatingSelection) == 0;
}

engine::MappingGeometry mappingGeometry() {
    return {filterState.selectionWidth, filterState.selectionHeight, filterState.centreX,
            filterState.centreY,        filterState.widthToHeight,   filterState.heightToWidth};
}

void mapRow(int32_t row, int32_t firstColumn, int32_t columns, win16::FarPtr out) {
    // Leaves before the casts below, where a negative count would turn into a huge unsigned size.
    if (columns <= 0)
        return;
    const engine::RippleTables tables = resolveRippleTables(readParameterRecord().mode);
    const uint8_t* maskRow = nullptr;
    if (maskInUse()) {
        // The mask area is the whole selection; a row may lie beyond 64 KB (32-bit product).
        const win16::FarPtr line =
            win16::advanceFar(readHost(hostField::maskPixels),
                              int32_t(int64_t(row) * readHost(hostField::maskStride)));
        // The pointer stays at selection column 0, so the resolved span must also cover the
        // columns before the tile: firstColumn 64 with 64 columns needs 128 bytes.
        maskRow = reinterpret_cast<const uint8_t*>(
            win16::resolveFar(line, uint32_t(firstColumn + columns)));
    }
    auto* entries = reinterpret_cast<engine::CoordinateEntry*>(
        win16::resolveFar(out, uint32_t(columns) * sizeof(engine::CoordinateEntry)));
    engine::mapPoints(mappingGeometry(), tables, row, firstColumn, 1, columns, maskRow, entries);
}

void resampleTile(int32_t rows, int32_t columns) {
    const int16_t planes = readHost(hostField::planeCount);
    const FarPtr source = readHost(hostField::sourcePixels);
    const FarPtr dest = readHost(hostField::destPixels);
    const int32_t sourceStride = readHost(hostField::sourceStride);
    const int32_t destStride = readHost(hostField::destStride);
    for (int16_t plane = 0; plane < planes; ++plane) {
        // Planes are interleaved: with three of them, plane 1 starts one byte in and steps three
        // bytes per pixel. The bounds are the whole selection's, because a ripple can fetch a
        // point from outside the tile.
        requestResample(filterState.coordinateBuffer, win16::advanceFar(source, plane),
                        win16::advanceFar(dest, plane), int16_t(rows), int16_t(columns),
                        sourceStride, planes, destStride, planes, 0,
                        int16_t(filterState.selectionHeight), 0,
                        int16_t(filterState.selectionWidth), filterState.resampleOption);
    }
}

} // namespace zedova
