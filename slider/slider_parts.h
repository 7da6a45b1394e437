// The slider's inner routines shared by its files: geometry, mapping, painting and tracking.
#pragma once

#include "slider/slider_data.h"

#include "win16/kernel/far_ptr.h"
#include "win16/user/types.h"

#include <cstdint>

namespace zedova {

// Lengths along the slider's axis, from the client rectangle at the time of asking.
struct SliderAxis {
    int16_t thumbLength;  // L: thumbWidth horizontal, thumbHeight vertical
    int16_t clientLength; // N: client width horizontal, client height vertical
    int16_t travel;       // S = N - L
};
SliderAxis sliderAxis(win16::HWND window, const SliderData& data);

int16_t sliderValueToPixel(win16::HWND window, int16_t value);
int16_t sliderPixelToValue(win16::HWND window, int16_t pixel);
win16::RECT sliderThumbRect(win16::HWND window);
void sliderInvalidateThumb(win16::HWND window, bool update);
void sliderMoveToValue(win16::HWND window, int16_t value, int16_t update);

void sliderPaint(win16::HWND window);
// Follows the mouse until the left button is up, notifying the parent.
void sliderTrack(win16::HWND window);

// Far addresses of drawDefaultTrack and drawDefaultThumb, made once and freed when the module
// goes (their code goes with it).
win16::FarPtr defaultTrackPainter();
win16::FarPtr defaultThumbPainter();

} // namespace zedova
