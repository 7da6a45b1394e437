// Painting a slider off screen through its two painters, and the default painters.
#include "slider/slider.h"
#include "slider/slider_parts.h"

#include "win16/gdi/gdi.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

namespace zedova {

namespace {

// Background in the window colour, and the track along the top row (left column).
int16_t drawDefaultTrack(win16::HWND window, win16::HDC context, win16::FarPtr record) {
    // The painter works on its own copy of the record, so nothing it does here changes the slider.
    SliderData data = win16::readFar<SliderData>(record);
    win16::RECT client;
    win16::GetClientRect(window, &client);
    win16::HBRUSH brush = win16::CreateSolidBrush(win16::GetSysColor(win16::COLOR_WINDOW));
    win16::FillRect(context, &client, brush);
    win16::DeleteObject(brush);
    if (data.vertical) {
        // The line stops half a thumb short of both ends, the same limits sliderTrack clamps the
        // pointer to. With a thumb 11 high in a client 100 high it runs from y = 5 towards y = 95;
        // LineTo leaves out the end pixel itself.
        win16::MoveToEx(context, 0, data.thumbHeight / 2, nullptr);
        win16::LineTo(context, 0, client.bottom - data.thumbHeight / 2);
    } else {
        win16::MoveToEx(context, data.thumbWidth / 2, 0, nullptr);
        win16::LineTo(context, client.right - data.thumbWidth / 2, 0);
    }
    return 0;
}

// The outline of a triangle whose apex points at the track.
int16_t drawDefaultThumb(win16::HWND, win16::HDC context, win16::FarPtr record) {
    SliderData data = win16::readFar<SliderData>(record);
    int position = data.thumbPos;
    int offset = data.thumbOffset;
    if (data.vertical) {
        win16::MoveToEx(context, offset, position, nullptr);
        // Each LineTo starts where the last one ended, so three calls close the outline. With
        // offset 4, position 50, width 10 and height 8 the corners are (4,50), (14,46) and
        // (14,54).
        win16::LineTo(context, offset + data.thumbWidth, position - data.thumbHeight / 2);
        win16::LineTo(context, offset + data.thumbWidth, position + data.thumbHeight / 2);
        win16::LineTo(context, offset, position);
    } else {
        win16::MoveToEx(context, position, offset, nullptr);
        win16::LineTo(context, position + data.thumbWidth / 2, offset + data.thumbHeight);
        win16::LineTo(context, position - data.thumbWidth / 2, offset + data.thumbHeight);
        win16::LineTo(context, position, offset);
    }
    return 0;
}

// Made on first use; the destructor runs when the module is unloaded, before its code goes.
struct DefaultPainters {
    win16::FarPtr track = win16::makeFarProc(&drawDefaultTrack);
    win16::FarPtr thumb = win16::makeFarProc(&drawDefaultThumb);
    DefaultPainters() = default;
    // A copy would free the same two far addresses a second time in its destructor.
    DefaultPainters(const DefaultPainters&) = delete;
    DefaultPainters& operator=(const DefaultPainters&) = delete;
    ~DefaultPainters() {
        win16::freeFarProc(track);
        win16::freeFarProc(thumb);
    }
};

const DefaultPainters& defaultPainters() {
    static const DefaultPainters painters;
    return painters;
}

void callPainter(win16::FarPtr painter, win16::HWND window, win16::HDC context,
                 win16::FarPtr record) {
    // A null painter draws nothing, and the painter's result is ignored.
    if (painter) {
        win16::callFarProc<int16_t>(painter, window, context, record);
    }
}

} // namespace

win16::FarPtr defaultTrackPainter() {
    // The address stays owned by the static object, so a caller must not free it.
    return defaultPainters().track;
}

win16::FarPtr defaultThumbPainter() {
    return defaultPainters().thumb;
}

void sliderPaint(win16::HWND window) {
    win16::PAINTSTRUCT paint;
    // BeginPaint validates the update region; without it and its matching EndPaint, WM_PAINT would
    // keep coming.
    win16::HDC screen = win16::BeginPaint(window, &paint);
    win16::RECT client;
    win16::GetClientRect(window, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;

    // The whole client area is drawn off screen and copied in one block: nothing flickers.
    win16::HDC memory = win16::CreateCompatibleDC(screen);
    // The bitmap is matched to the screen context, because a new memory context holds a one-pixel
    // monochrome bitmap and matching that would lose the colours.
    win16::HBITMAP bitmap = win16::CreateCompatibleBitmap(screen, width, height);
    // The original bitmap is kept so that it can be selected back before the clean-up: a bitmap
    // still selected into a context cannot be deleted.
    win16::HGDIOBJ previous = win16::SelectObject(memory, bitmap);
    {
        SliderLock lock(window);
        if (lock) {
            // The track goes first because the default one fills the whole client area and would
            // wipe out a thumb drawn before it.
            callPainter(lock.record().trackPainter, window, memory, lock.far());
            callPainter(lock.record().thumbPainter, window, memory, lock.far());
        }
    }
    win16::BitBlt(screen, 0, 0, width, height, memory, 0, 0, win16::SRCCOPY);

    win16::SelectObject(memory, previous);
    win16::DeleteObject(bitmap);
    win16::DeleteDC(memory);
    win16::EndPaint(window, &paint);
}

} // namespace zedova
