// The slider's drag: a polling loop that follows the pointer while the left button is down.
#include "slider/slider.h"
#include "slider/slider_parts.h"

#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

namespace zedova {

namespace {

constexpr uint32_t HOLD_INTERVAL = 250; // [ms]; a notice comes after more than this

void notify(win16::HWND parent, int16_t id, int16_t value, uint16_t code) {
    win16::SendMessage(parent, win16::WM_COMMAND, uint16_t(id),
                       win16::MAKELONG(uint16_t(value), code));
}

} // namespace

void sliderTrack(win16::HWND window) {
    int16_t id = win16::GetDlgCtrlID(window);
    win16::HWND parent{};
    int16_t finalValue = 0;
    {
        SliderLock lock(window);
        if (!lock) {
            return;
        }
        SliderAxis axis = sliderAxis(window, lock.record());
        const int16_t low = int16_t(axis.thumbLength / 2);
        const int16_t high = int16_t(axis.clientLength - axis.thumbLength / 2);

        win16::SetCapture(window);
        parent = win16::GetParent(window);
        sliderTracking = 1;
        bool sampled = false; // no last position yet: the first sample counts as a movement
        int16_t last = 0;
        bool holding = false; // the hold timer runs
        bool holdNoticeSent = false;
        uint32_t holdStart = 0;

        do {
            win16::POINT cursor;
            win16::GetCursorPos(&cursor);
            win16::ScreenToClient(window, &cursor);
            int16_t position = lock.record().vertical ? cursor.y : cursor.x;
            if (position < low) {
                position = low;
            } else if (position > high) {
                position = high;
            }
            int16_t value = sliderPixelToValue(window, position);

            if (sampled && position == last) {
                uint32_t now = win16::GetTickCount();
                if (!holding) {
                    holding = true;
                    holdStart = now;
                } else if (uint32_t(now - holdStart) > HOLD_INTERVAL) { // unsigned: wraps safely
                    notify(parent, id, value, holdNoticeSent ? SLN_HOLDREPEAT : SLN_HOLD);
                    holdStart = now;
                    holdNoticeSent = true;
                }
            } else {
                holding = false;
                holdNoticeSent = false;
                if (lock.record().flags & SLF_SNAP) {
                    sliderMoveToValue(window, value, 1);
                } else {
                    sliderInvalidateThumb(window, false);
                    lock.record().thumbPos = position;
                    sliderInvalidateThumb(window, true);
                }
                last = position;
                sampled = true;
                notify(parent, id, value, SLN_TRACK);
            }
            // The parent's handler may have destroyed the slider: its record is gone then.
            if (!win16::IsWindow(window)) {
                sliderTracking = 0;
                return;
            }
        } while (win16::GetAsyncKeyState(win16::VK_LBUTTON) & 0x8000);

        finalValue = sliderPixelToValue(window, last);
        win16::ReleaseCapture();
        // The thumb settles on the exact pixel of its rounded value; this stores the value.
        sliderMoveToValue(window, sliderPixelToValue(window, lock.record().thumbPos), 1);
    } // unlocked before the release is told
    sliderTracking = 0;
    notify(parent, id, finalValue, SLN_RELEASE);
}

} // namespace zedova
