// Where the preview lies in the dialog: control 102's size and origin, and the picture centred
// in it. Taken afresh by the paint and by each render's display.
#pragma once

#include "win16/gdi/types.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

struct PreviewPlacement {
    int16_t frameWidth; // control 102's client size [pixels]
    int16_t frameHeight;
    win16::POINT origin; // its client origin in the dialog's client coordinates
};

PreviewPlacement previewPlacement(win16::HWND dialog);

// The picture's top-left corner in the dialog: centred in the frame, halves truncated toward
// zero (a picture wider than its frame starts left of it).
win16::POINT picturePosition(const PreviewPlacement& place, int16_t columns, int16_t rows);

} // namespace zedova
