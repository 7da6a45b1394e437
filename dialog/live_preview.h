// The live preview: a reduced picture of the selection as the live parameters would filter
// it, resampled by the host into a private buffer and drawn by the host inside control 102.
#pragma once

#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

constexpr int16_t ID_PREVIEW_FRAME = 102;

// Selection pixels per preview pixel and the picture's size in preview pixels.
struct PreviewGeometry {
    int16_t scale;
    int16_t rows;
    int16_t columns;
};

// The geometry of a selection sw x sh shown in a frame fw x fh pixels: the smallest scale of
// at least 1 (with the one correction the ratios need) at which the picture fits. A frame
// without area shows nothing (rows and columns 0).
PreviewGeometry previewGeometry(int16_t sw, int16_t sh, int16_t fw, int16_t fh);

// Preview rows the tile-sized coordinate buffer holds at once: (tileWidth x tileHeight) /
// columns, 0 when one row does not fit.
int16_t previewRowsPerStrip(int32_t tileWidth, int32_t tileHeight, int16_t columns);

// WM_PAINT of the dialog: fixes previewScale, previewRows, previewColumns, previewPixelMap and
// previewBounds from control 102 and the selection, and frames the picture in black.
void paintPreviewFrame(win16::HWND dialog);

// Builds the preview's own ripple tables, maps the grid strip by strip through the run's
// coordinateBuffer, has the host resample it and draw it, and frees its tables and buffer.
// Abandoned, drawing nothing, when a key press or mouse button waits at the start of a row.
void renderPreview(win16::HWND dialog);

// True when a WM_KEYDOWN or, with no other key messages queued, a mouse-button message waits.
bool inputPending();

} // namespace zedova
