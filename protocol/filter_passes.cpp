// The tiled filtering passes: sizing, geometry and first tile, one tile per Continue, release.
#include "protocol/filter_passes.h"

#include "fixmath/fixmath.h"
#include "protocol/coordinate_mapping.h"
#include "protocol/data_segment.h"
#include "protocol/deferred_dialog.h"
#include "protocol/error_message.h"
#include "protocol/filter_state.h"
#include "protocol/host_protocol.h"
#include "protocol/host_services.h"
#include "protocol/mapping_ahead.h"
#include "protocol/memory_blocks.h"
#include "protocol/parameter_block.h"
#include "protocol/ripple_tables.h"

#include <algorithm>

namespace zedova {

namespace {

constexpr int32_t TILE_COLUMNS = 128;
constexpr int32_t TILE_ROWS = 64;

// floor(sqrt(a^2 + b^2)): SHORTHYPOT while both fit 16 bits, the 32-bit hypotenuse (the same
// value) for the profiles of selections over 8191 pixels a side.
int32_t hypotenuse(int32_t a, int32_t b) {
    if (a == int16_t(a) && b == int16_t(b))
        return SHORTHYPOT(int16_t(a), int16_t(b));
    return LONGHYPOT(a, b);
}

int16_t add16(int16_t a, int32_t b) {
    return int16_t(a + b);
} // 16-bit sum, wrapping

void clearRequestedRectangles() {
    writeHost(hostField::sourceRect, Rect16{});
    writeHost(hostField::destRect, Rect16{});
    if (maskInUse())
        writeHost(hostField::maskRect, Rect16{});
}

int16_t previewPlanesFor(int16_t planeCount, int16_t colourMode) {
    switch (planeCount) {
    case 1:
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return colourMode == COLOUR_MODE_CMYK ? 4 : 3;
    }
}

bool hostOffers(int32_t& cell, int16_t service) {
    cell = service;
    callHostService(SERVICE_QUERY, farAddressOf(cell));
    return cell != 0; // any of the 32 bits
}

} // namespace

void prepareFilter() {
    const Rect16 selection = readHost(hostField::selectionRect);
    filterState.selectionWidth = int16_t(selection.right - selection.left);
    filterState.selectionHeight = int16_t(selection.bottom - selection.top);

    filterState.tileWidth = TILE_COLUMNS;
    filterState.tileHeight = TILE_ROWS;
    if (filterState.selectionWidth >= 0 && filterState.selectionWidth < TILE_COLUMNS)
        filterState.tileWidth = filterState.selectionWidth;
    if (filterState.selectionHeight >= 0 && filterState.selectionHeight < TILE_ROWS)
        filterState.tileHeight = filterState.selectionHeight;

    // An estimate only; Start measures the profile again from twice this size.
    const int32_t t = 2 * std::max(filterState.selectionWidth, filterState.selectionHeight);
    filterState.profileRadius = hypotenuse(t, t);
    writeHost(hostField::memoryRequest, 8 * (filterState.tileWidth * (filterState.tileHeight + 2) +
                                             filterState.profileRadius + 1));

    // Tables of a run that never reached Finish are freed, not forgotten.
    freeRippleTables();
}

void startFilter() {
    int32_t* cells = serviceBlocks.queryCells;
    if (!hostOffers(cells[0], SERVICE_DISPLAY) || !hostOffers(cells[1], SERVICE_RESAMPLE)) {
        showErrorMessage(STRING_NEEDS_SERVICES);
        filterState.resultCode = RESULT_CANCELLED;
        return;
    }
    callHostService(SERVICE_OPTION, farAddressOf(cells[0]));
    filterState.resampleOption = int16_t(int16_t(cells[0]) - 1);

    // A coordinate buffer left by a run that never reached Finish.
    if (!filterState.coordinateBuffer.isNull())
        freeBlock(filterState.coordinateBuffer);
    filterState.coordinateBuffer = {};

    // An empty selection is nothing to do: no tile is asked for, so no Continue comes.
    if (filterState.selectionWidth <= 0 || filterState.selectionHeight <= 0) {
        clearRequestedRectangles();
        return;
    }

    filterState.progressTotal = filterState.selectionHeight * filterState.selectionWidth;
    filterState.progressDone = 0;

    const Rect16 selection = readHost(hostField::selectionRect);
    Rect16 tile = selection;
    tile.bottom = add16(tile.top, filterState.tileHeight);
    tile.right = add16(tile.left, filterState.tileWidth);
    writeHost(hostField::sourceRect, selection);
    writeHost(hostField::destRect, tile);
    const bool masked = maskInUse();
    if (masked)
        writeHost(hostField::maskRect, selection);

    const int16_t planes = readHost(hostField::planeCount);
    writeHost(hostField::sourceFirstPlane, int16_t(0));
    writeHost(hostField::destFirstPlane, int16_t(0));
    writeHost(hostField::destLastPlane, int16_t(planes - 1));
    writeHost(hostField::sourceLastPlane, int16_t(planes - 1));
    filterState.previewPlanes = previewPlanesFor(planes, readHost(hostField::colourMode));
    if (masked)
        writeHost(hostField::autoMaskFlag, uint8_t(0));

    filterState.centreX = int16_t(filterState.selectionWidth >> 1);
    filterState.centreY = int16_t(filterState.selectionHeight >> 1);
    filterState.profileExtent =
        4 * std::max(filterState.selectionWidth, filterState.selectionHeight);
    const int16_t width = int16_t(filterState.selectionWidth);
    const int16_t height = int16_t(filterState.selectionHeight);
    filterState.widthToHeight = FIXRATIO(width, height);
    filterState.heightToWidth = FIXRATIO(height, width);
    filterState.profileRadius = hypotenuse(filterState.profileExtent, filterState.profileExtent);

    if (!filterState.dialogWanted) {
        const ParameterRecord record = readParameterRecord();
        filterState.amount = record.amount;
        filterState.ridges = record.ridges;
        filterState.mode = record.mode;
        freeRippleTables(); // a second Start without Prepare
        buildRippleTables();
    }

    filterState.coordinateBuffer = allocBlock(filterState.tileWidth * filterState.tileHeight *
                                              int32_t(sizeof(engine::CoordinateEntry)));
    if (filterState.coordinateBuffer.isNull()) {
        freeRippleTables();
        filterState.resultCode = RESULT_NO_MEMORY;
    }
}

void continueFilter() {
    if (filterState.dialogWanted) {
        runDeferredDialog();
        return;
    }
    const Rect16 selection = readHost(hostField::selectionRect);
    const Rect16 tile = readHost(hostField::destRect);
    const int32_t firstRow = tile.top - selection.top;
    const int32_t rows = tile.bottom - tile.top;
    const int32_t firstColumn = tile.left - selection.left;
    const int32_t columns = tile.right - tile.left;
    if (firstRow == 0 && firstColumn == 0) {
        startMappingAhead(selection, tile); // the walk's first tile
    }
    // Threads mapping ahead leave this thread the host's calls; otherwise each row is mapped
    // after its progress report and cancel query.
    const bool ahead = mappingAhead();
    try {
        FarPtr out = filterState.coordinateBuffer;
        for (int32_t r = 0; r < rows; ++r) {
            filterState.progressDone += columns;
            reportProgress(filterState.progressDone, filterState.progressTotal);
            if (cancelRequested()) {
                stopMappingAhead();
                filterState.resultCode = RESULT_CANCELLED;
                return;
            }
            if (!ahead) {
                mapRow(firstRow + r, firstColumn, columns, out);
            }
            out = win16::advanceFar(out, columns * int32_t(sizeof(engine::CoordinateEntry)));
        }
        if (ahead && rows > 0 && columns > 0) {
            if (!takeMappedTile(tile, filterState.coordinateBuffer)) {
                FarPtr row = filterState.coordinateBuffer;
                for (int32_t r = 0; r < rows; ++r) {
                    mapRow(firstRow + r, firstColumn, columns, row);
                    row =
                        win16::advanceFar(row, columns * int32_t(sizeof(engine::CoordinateEntry)));
                }
            }
        }
    } catch (...) {
        stopMappingAhead(); // nothing may read the host's mask once the run has failed
        throw;
    }
    resampleTile(rows, columns);
    advanceTile();
}

void advanceTile() {
    const Rect16 selection = readHost(hostField::selectionRect);
    Rect16 tile = readHost(hostField::destRect);
    if (tile.right == selection.right && tile.bottom == selection.bottom) {
        clearRequestedRectangles();
        return;
    }
    // The edges are summed and compared in 32 bits: a 16-bit sum past 32767 would wrap below the
    // selection's far edge and the walk would never reach it. Clamped, every edge fits 16 bits.
    if (tile.right == selection.right) {
        tile.left = selection.left;
        tile.right =
            int16_t(std::min<int32_t>(selection.left + filterState.tileWidth, selection.right));
        tile.top = int16_t(tile.top + filterState.tileHeight);
        tile.bottom =
            int16_t(std::min<int32_t>(tile.bottom + filterState.tileHeight, selection.bottom));
    } else {
        tile.left = int16_t(tile.left + filterState.tileWidth);
        tile.right =
            int16_t(std::min<int32_t>(tile.right + filterState.tileWidth, selection.right));
    }
    writeHost(hostField::destRect, tile);
}

void finishFilter() {
    freeRippleTables();
    if (!filterState.coordinateBuffer.isNull())
        freeBlock(filterState.coordinateBuffer);
    filterState.coordinateBuffer = {};
}

} // namespace zedova
