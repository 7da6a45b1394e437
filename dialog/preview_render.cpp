// Rendering the live preview: the selection's grid mapped strip by strip through the run's
// coordinate buffer, resampled by the host into a private buffer and drawn by the host.
#include "dialog/live_preview.h"

#include "dialog/preview_placement.h"
#include "engine/point_mapping.h"
#include "protocol/coordinate_mapping.h"
#include "protocol/data_segment.h"
#include "protocol/filter_state.h"
#include "protocol/host_services.h"
#include "protocol/memory_blocks.h"
#include "protocol/ripple_tables.h"
#include "win16/kernel/memory.h"
#include "win16/user/painting.h"

#include <algorithm>

namespace zedova {

namespace {

using engine::CoordinateEntry;

// One batch of points the coordinate buffer holds: `rows` preview rows from `firstRow`, and
// of each the `columns` preview columns from `firstColumn`.
struct Batch {
    int16_t firstRow;
    int16_t rows;
    int16_t firstColumn;
    int16_t columns;
};

// What every batch of one render shares.
struct Render {
    engine::MappingGeometry geometry;
    engine::RippleTables tables;
    bool masked;
    CoordinateEntry* entries; // the coordinate buffer, natively
    FarPtr buffer;            // previewBuffer
    int16_t rowStride;        // previewColumns x previewPlanes [bytes]
};

// The mask line of a preview row: the selection row r x scale, natively, long enough for the
// columns the grid reads from it; null without the mask.
const uint8_t* maskLine(int16_t row) {
    const FilterState& s = filterState;
    const int32_t selectionRow = int32_t(row) * s.previewScale;
    const FarPtr line =
        win16::advanceFar(readHost(hostField::maskPixels),
                          int32_t(int64_t(selectionRow) * readHost(hostField::maskStride)));
    const uint32_t bytes = uint32_t(s.previewColumns - 1) * uint32_t(s.previewScale) + 1;
    return reinterpret_cast<const uint8_t*>(win16::resolveFar(line, bytes));
}

// Maps the batch into the coordinate buffer, with the input test before each row when
// `testInput` is set; false when input waits and the render is to be abandoned.
bool mapBatch(const Render& render, const Batch& batch, bool testInput) {
    const FilterState& s = filterState;
    CoordinateEntry* out = render.entries;
    for (int16_t r = batch.firstRow; r < batch.firstRow + batch.rows; ++r) {
        if (testInput && inputPending())
            return false;
        const uint8_t* mask = render.masked ? maskLine(r) : nullptr;
        engine::mapPoints(render.geometry, render.tables, int32_t(r) * s.previewScale,
                          int32_t(batch.firstColumn) * s.previewScale, s.previewScale,
                          batch.columns, mask, out);
        out += batch.columns;
    }
    return true;
}

// One resample request per preview plane, from the source into the batch's place in the
// preview buffer.
void resampleBatch(const Render& render, const Batch& batch) {
    const FilterState& s = filterState;
    const FarPtr source = readHost(hostField::sourcePixels);
    const int32_t sourceStride = readHost(hostField::sourceStride);
    const int16_t planeCount = readHost(hostField::planeCount);
    const int32_t firstByte =
        int32_t(batch.firstRow) * render.rowStride + int32_t(batch.firstColumn) * s.previewPlanes;
    for (int16_t plane = 0; plane < s.previewPlanes; ++plane) {
        requestResample(s.coordinateBuffer, win16::advanceFar(source, plane),
                        win16::advanceFar(render.buffer, firstByte + plane), batch.rows,
                        batch.columns, sourceStride, planeCount, render.rowStride, s.previewPlanes,
                        0, int16_t(s.selectionHeight), 0, int16_t(s.selectionWidth),
                        s.resampleOption);
    }
}

// Every batch of the picture in order; false when abandoned. Whole rows go in strips of
// rowsPerStrip; when not even one row fits, each row goes in pieces of `capacity` columns.
bool resamplePicture(const Render& render, int32_t capacity) {
    const FilterState& s = filterState;
    const int16_t rowsPerStrip = previewRowsPerStrip(s.tileWidth, s.tileHeight, s.previewColumns);
    if (rowsPerStrip > 0) {
        for (int16_t t = 0; t < s.previewRows; t = int16_t(t + rowsPerStrip)) {
            const Batch strip{t, int16_t(std::min<int32_t>(rowsPerStrip, s.previewRows - t)), 0,
                              s.previewColumns};
            if (!mapBatch(render, strip, true))
                return false;
            resampleBatch(render, strip);
        }
        return true;
    }
    for (int16_t r = 0; r < s.previewRows; ++r) {
        for (int32_t c = 0; c < s.previewColumns; c += capacity) {
            const Batch piece{r, 1, int16_t(c),
                              int16_t(std::min<int32_t>(capacity, s.previewColumns - c))};
            if (!mapBatch(render, piece, c == 0)) // the input test stays once per row
                return false;
            resampleBatch(render, piece);
        }
    }
    return true;
}

void showPicture(win16::HWND dialog, FarPtr buffer) {
    FilterState& s = filterState;
    const win16::POINT at =
        picturePosition(previewPlacement(dialog), s.previewColumns, s.previewRows);
    const win16::HDC context = win16::GetDC(dialog);
    s.previewPixelMap.pixels = buffer;
    requestDisplay(context, farAddressOf(s.previewPixelMap), farAddressOf(s.previewBounds), at.y,
                   at.x);
    win16::ReleaseDC(dialog, context);
}

} // namespace

void renderPreview(win16::HWND dialog) {
    FilterState& s = filterState;
    const int32_t capacity = s.tileWidth * s.tileHeight; // coordinate buffer entries
    if (s.previewColumns <= 0 || s.previewRows <= 0 || capacity <= 0 || s.coordinateBuffer.isNull())
        return;

    // The preview's tables are its own and its failures are not the run's: resultCode is
    // kept, and a render without its tables or buffer draws nothing.
    const int16_t resultBefore = s.resultCode;
    s.resultCode = RESULT_OK;
    freeRippleTables();
    buildRippleTables();
    const bool tablesBuilt = s.resultCode == RESULT_OK;
    s.resultCode = resultBefore;
    if (!tablesBuilt)
        return; // buildRippleTables leaves no table behind when it fails

    Render render{};
    render.geometry = mappingGeometry();
    render.tables = resolveRippleTables(s.mode);
    render.masked = maskInUse();
    render.rowStride = int16_t(s.previewColumns * s.previewPlanes);
    render.buffer = allocBlock(int32_t(s.previewRows) * render.rowStride);
    if (render.buffer.isNull()) {
        freeRippleTables();
        return;
    }
    render.entries = reinterpret_cast<CoordinateEntry*>(
        win16::resolveFar(s.coordinateBuffer, uint32_t(capacity) * sizeof(CoordinateEntry)));

    if (resamplePicture(render, capacity))
        showPicture(dialog, render.buffer);
    freeBlock(render.buffer);
    freeRippleTables();
}

} // namespace zedova
