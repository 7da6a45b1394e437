// Control 102's size and place in the dialog, and the preview picture centred in it.
#include "dialog/preview_placement.h"

#include "dialog/live_preview.h"
#include "win16/user/window.h"

namespace zedova {

PreviewPlacement previewPlacement(win16::HWND dialog) {
    const win16::HWND frame = win16::GetDlgItem(dialog, ID_PREVIEW_FRAME);
    win16::RECT client{0, 0, 0, 0};
    win16::GetClientRect(frame, &client);
    win16::POINT origin{0, 0};
    win16::ClientToScreen(frame, &origin);
    win16::ScreenToClient(dialog, &origin);
    return {client.right, client.bottom, origin};
}

win16::POINT picturePosition(const PreviewPlacement& place, int16_t columns, int16_t rows) {
    const int offX = (place.frameWidth - columns) / 2;
    const int offY = (place.frameHeight - rows) / 2;
    return {int16_t(place.origin.x + offX), int16_t(place.origin.y + offY)};
}

} // namespace zedova
