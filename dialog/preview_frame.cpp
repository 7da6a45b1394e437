// The preview's geometry and its black frame, fixed at every paint of the dialog.
#include "dialog/live_preview.h"

#include "dialog/preview_placement.h"
#include "protocol/filter_state.h"
#include "win16/gdi/gdi.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

namespace zedova {

// Fits the selection into control 102 at a whole-number reduction, stores the resulting geometry
// in filterState and outlines the picture's place. renderPreview relies on that stored geometry,
// so a paint has to come before it; the pixel pointer of the map is filled in only when a finished
// picture is shown.
PreviewGeometry previewGeometry(int16_t sw, int16_t sh, int16_t fw, int16_t fh) {
    if (fw <= 0 || fh <= 0)
        return {1, 0, 0};
    int16_t scale = int16_t(sw / fw > sh / fh ? sw / fw : sh / fh);
    // A selection smaller than the frame gives 0, which would divide by zero below; at 1 it is
    // shown unenlarged.
    if (scale < 1)
        scale = 1;
    // The divisions above round down, so one step may be lacking: 1000 x 300 in 120 x 100 gives 8,
    // but 1000 / 8 = 125 is too wide, and 9 gives 111 x 33.
    if (sw / scale > fw || sh / scale > fh)
        ++scale;
    return {scale, int16_t(sh / scale), int16_t(sw / scale)};
}

int16_t previewRowsPerStrip(int32_t tileWidth, int32_t tileHeight, int16_t columns) {
    if (columns <= 0)
        return 0;
    // A 100 x 80 tile holds 8000 entries, so 72 whole rows of 111 columns.
    return int16_t(uint32_t(tileWidth * tileHeight) / uint32_t(columns));
}

void paintPreviewFrame(win16::HWND dialog) {
    FilterState& s = filterState;
    const PreviewPlacement place = previewPlacement(dialog);
    win16::PAINTSTRUCT paint;
    const win16::HDC context = win16::BeginPaint(dialog, &paint);

    const Rect16 selection = readHost(hostField::selectionRect);
    const int16_t sw = int16_t(selection.right - selection.left);
    const int16_t sh = int16_t(selection.bottom - selection.top);
    const PreviewGeometry geometry = previewGeometry(sw, sh, place.frameWidth, place.frameHeight);
    s.previewScale = geometry.scale;
    s.previewRows = geometry.rows;
    s.previewColumns = geometry.columns;

    const int16_t planes = s.previewPlanes;
    s.previewPixelMap.zero0 = 0;
    s.previewPixelMap.zero4 = 0;
    s.previewPixelMap.zero8 = 0;
    s.previewPixelMap.columns = s.previewColumns;
    s.previewPixelMap.rows = s.previewRows;
    s.previewPixelMap.colourMode = readHost(hostField::colourMode);
    // Rows are packed without padding, matching the stride renderPreview computes for its buffer.
    s.previewPixelMap.rowStride = int16_t(s.previewColumns * planes);
    s.previewPixelMap.columnStep = planes;
    s.previewPixelMap.one = 1; // the int16 pair 1, 0
    s.previewBounds = {0, 0, s.previewRows, s.previewColumns};

    const win16::POINT at = picturePosition(place, s.previewColumns, s.previewRows);
    // One pixel larger on each side, so the outline surrounds the picture without covering it: 111
    // columns from x = 20 fill 20 to 130, with lines at 19 and 131.
    const win16::RECT frame{int16_t(at.x - 1), int16_t(at.y - 1),
                            int16_t(at.x + s.previewColumns + 1),
                            int16_t(at.y + s.previewRows + 1)};
    win16::FrameRect(context, &frame, win16::GetStockObject(win16::BLACK_BRUSH));
    win16::EndPaint(dialog, &paint);
}

} // namespace zedova
