// The slider's value/pixel mapping, thumb rectangle, set-value, move-to-value, range and flags.
#include "slider/slider.h"
#include "slider/slider_parts.h"

#include "win16/user/painting.h"
#include "win16/user/window.h"

namespace zedova {

namespace {

// The mapping holds only for minimum < maximum, maximum - minimum <= 32767 and a travel above
// zero; outside that both directions stay at the minimum end, so nothing divides by zero.
bool mappingHolds(const SliderData& data, const SliderAxis& axis) {
    // Widened first, because the difference of two 16-bit bounds may not fit in 16 bits: -30000 to
    // 30000 gives 60000, which the next test refuses.
    int32_t range = int32_t(data.maximum) - data.minimum;
    return range > 0 && range <= 32767 && axis.travel > 0;
}

} // namespace

// Measured anew at each call, so a resized window or thumb leaves no stale length behind.
SliderAxis sliderAxis(win16::HWND window, const SliderData& data) {
    win16::RECT client;
    win16::GetClientRect(window, &client);
    SliderAxis axis;
    if (data.vertical) {
        axis.thumbLength = int16_t(data.thumbHeight);
        axis.clientLength = int16_t(client.bottom - client.top);
    } else {
        axis.thumbLength = int16_t(data.thumbWidth);
        axis.clientLength = int16_t(client.right - client.left);
    }
    // The distance the thumb's centre can move: a client length of 94 and a thumb of 14 give 80,
    // with the centre going from 7 to 87. A thumb as long as the client or longer gives zero or
    // less, which mappingHolds rejects.
    axis.travel = int16_t(axis.clientLength - axis.thumbLength);
    return axis;
}

// With a range of 0 to 20, a travel of 80 and a thumb of 14, value 5 gives (5 * 80 + 10) / 20 =
// 20, plus half the thumb, so pixel 27.
int16_t sliderValueToPixel(win16::HWND window, int16_t value) {
    SliderLock lock(window);
    if (!lock) {
        return 0;
    }
    const SliderData& data = lock.record();
    SliderAxis axis = sliderAxis(window, data);
    int16_t half = int16_t(axis.thumbLength / 2);
    if (!mappingHolds(data, axis)) {
        return half;
    }
    // Clamping before the subtraction keeps value - minimum between 0 and 32767, so the cast to 16
    // bits below loses nothing.
    if (value < data.minimum) {
        value = data.minimum;
    }
    if (value > data.maximum) {
        value = data.maximum;
    }
    int32_t range = int32_t(data.maximum) - data.minimum;
    // 16 x 16 -> 32-bit product; adding half the divisor rounds to the nearest, halves up.
    int32_t offset = (int32_t(int16_t(value - data.minimum)) * axis.travel + range / 2) / range;
    return int16_t(offset + half);
}

int16_t sliderPixelToValue(win16::HWND window, int16_t pixel) {
    SliderLock lock(window);
    if (!lock) {
        return 0;
    }
    const SliderData& data = lock.record();
    SliderAxis axis = sliderAxis(window, data);
    if (!mappingHolds(data, axis)) {
        return data.minimum;
    }
    // Takes off the half thumb that sliderValueToPixel adds. The clamps that follow let a pixel
    // beyond either end count as that end.
    int32_t offset = int32_t(pixel) - axis.thumbLength / 2;
    if (offset < 0) {
        offset = 0;
    }
    if (offset > axis.travel) {
        offset = axis.travel;
    }
    int32_t range = int32_t(data.maximum) - data.minimum;
    // Rounds to the nearest value. With a range of 0 to 20, a travel of 80 and a thumb of 14,
    // pixel 28 gives 460 / 80 = 5 and pixel 29 gives 480 / 80 = 6.
    return int16_t(data.minimum + (range * offset + axis.travel / 2) / axis.travel);
}

// For a horizontal thumb of 14 x 7 at position 27 and offset 1, the result is left 20, top 1,
// right 35, bottom 9. A window without a record gives an empty rectangle.
win16::RECT sliderThumbRect(win16::HWND window) {
    SliderLock lock(window);
    if (!lock) {
        return {};
    }
    const SliderData& data = lock.record();
    int16_t left, top;
    if (data.vertical) {
        left = data.thumbOffset;
        top = int16_t(data.thumbPos - data.thumbHeight / 2);
    } else {
        left = int16_t(data.thumbPos - data.thumbWidth / 2);
        top = data.thumbOffset;
    }
    // One pixel more each way than the thumb, so the triangle's base lies inside.
    return {left, top, int16_t(left + data.thumbWidth + 1), int16_t(top + data.thumbHeight + 1)};
}

void sliderInvalidateThumb(win16::HWND window, bool update) {
    win16::RECT thumb = sliderThumbRect(window);
    win16::InvalidateRect(window, &thumb, true);
    if (update) {
        win16::UpdateWindow(window);
    }
}

void sliderSetValue(win16::HWND window, int16_t value, int16_t redraw) {
    SliderLock lock(window);
    if (!lock) {
        return;
    }
    if (redraw) {
        // Must come before thumbPos changes, because the rectangle is computed from the record.
        // Nothing is painted yet; the second call updates the old and new places together.
        sliderInvalidateThumb(window, false);
    }
    int16_t pixel = sliderValueToPixel(window, value);
    lock.record().thumbPos = pixel;
    // The stored value is always that of the thumb's pixel: out of range gives the bound.
    int16_t stored = sliderPixelToValue(window, pixel);
    // This can differ from the requested value when there are fewer pixels than values. With a
    // range of 0 to 20 and a travel of 10, value 5 lands on offset 3, which maps back to 6.
    lock.record().value = stored;
    if (redraw) {
        sliderInvalidateThumb(window, true);
    }
}

void sliderMoveToValue(win16::HWND window, int16_t value, int16_t update) {
    // Taken before the value is set, since afterwards the old place can no longer be computed.
    win16::RECT before = sliderThumbRect(window);
    sliderSetValue(window, value, 0);
    win16::RECT after = sliderThumbRect(window);
    // The thumb's size does not change in between, so the corner alone tells whether it moved. The
    // new value is stored even when nothing needs repainting.
    if (before.left == after.left && before.top == after.top) {
        return;
    }
    win16::InvalidateRect(window, &before, true);
    win16::InvalidateRect(window, &after, true);
    if (update) {
        win16::UpdateWindow(window);
    }
}

void sliderSetRange(win16::HWND window, int16_t minimum, int16_t maximum) {
    SliderLock lock(window);
    if (!lock) {
        return;
    }
    // The bounds are not checked or put in order here. If minimum is not below maximum,
    // mappingHolds fails and the next set-value puts the thumb at the minimum end.
    lock.record().minimum = minimum;
    lock.record().maximum = maximum;
}

void sliderChangeFlags(win16::HWND window, SliderFlagsOperation operation, uint32_t bits) {
    SliderLock lock(window);
    if (!lock) {
        return;
    }
    SliderData& data = lock.record();
    switch (operation) {
    case SliderFlagsOperation::Replace:
        data.flags = bits;
        break;
    case SliderFlagsOperation::Add:
        data.flags |= bits;
        break;
    case SliderFlagsOperation::Remove:
        data.flags &= ~bits;
        break;
    default:
        break;
    }
}

} // namespace zedova
