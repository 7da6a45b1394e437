// The "Slider" window class: registration and SLIDERWNDPROC.
#include "slider/slider.h"
#include "slider/slider_parts.h"

#include "win16/kernel/memory.h"
#include "win16/user/window.h"

namespace zedova {

// Registers the slider window class and handles its messages. Creation puts a SliderData record in
// a global block and attaches it to the window as a property; later messages reach it through
// SliderLock, and WM_DESTROY detaches and frees it. SLIDERWNDPROC offers each message to
// sliderMessage first, which stores settings and answers queries, and then deals with creation,
// painting and the mouse. The tracking flag is shared by all sliders and suppresses background
// erasing while it is set.
uint16_t sliderTracking = 0;

namespace {

constexpr const char* SLIDER_CLASS = "Slider";

// Allocates, fills and attaches the record; -1 fails the creation.
int32_t createSlider(win16::HWND window) {
    win16::HGLOBAL block =
        win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, sizeof(SliderData));
    if (block == win16::HGLOBAL{}) {
        return -1;
    }
    win16::FarPtr pointer = win16::GlobalLock(block);
    if (pointer.isNull()) {
        // No property names the block yet, so nothing else could free it later.
        win16::GlobalFree(block);
        return -1;
    }
    bool vertical = (uint32_t(win16::GetWindowLong(window, win16::GWL_STYLE)) & SLS_VERTICAL) != 0;
    SliderData data{};
    data.window = win16::handleValue(window);
    data.vertical = vertical ? 1 : 0;
    data.minimum = 0;
    data.maximum = 20;
    data.thumbPos = 7; // half the default thumb length: the minimum's pixel
    data.value = 0;
    data.thumbOffset = 1;
    // Width and height swap with the direction, so the length along the axis is 14 either way and
    // the thumb position of 7 suits both.
    data.thumbWidth = vertical ? 7 : 14;
    data.thumbHeight = vertical ? 14 : 7;
    data.trackPainter = defaultTrackPainter();
    data.thumbPainter = defaultThumbPainter();
    win16::writeFar(pointer, data);
    win16::GlobalUnlock(block);
    // The record is complete before the property makes it reachable. If attaching fails, the block
    // is freed here, because destroySlider finds it only through the property.
    if (!win16::SetProp(window, SLIDER_PROPERTY, win16::handleValue(block))) {
        win16::GlobalFree(block);
        return -1;
    }
    return 0;
}

void destroySlider(win16::HWND window) {
    // Detaching comes before freeing, so a later lookup finds no property rather than a stale
    // handle. Zero means no record was attached.
    uint16_t handle = win16::RemoveProp(window, SLIDER_PROPERTY);
    if (handle != 0) {
        win16::GlobalFree(win16::HGLOBAL{handle});
    }
}

// SLM_SETTHUMBOFFSET with -1: against the far edge across the axis.
int16_t farEdgeOffset(win16::HWND window, const SliderData& data) {
    win16::RECT client;
    win16::GetClientRect(window, &client);
    if (data.vertical) {
        return int16_t(client.right - client.left - data.thumbWidth - 1);
    }
    // With a client height of 20 and a thumb height of 7 this gives 12. The rectangle from
    // sliderThumbRect, one pixel larger than the thumb, then ends at 12 + 7 + 1 = 20, exactly the
    // client's edge.
    return int16_t(client.bottom - client.top - data.thumbHeight - 1);
}

// The SLM_ messages. True for the two queries, whose answer is `result`; the settings go on
// to DefWindowProc like every other message.
bool sliderMessage(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam,
                   int32_t* result) {
    // The range test relies on the SLM_ numbers being consecutive.
    if (message < SLM_SETPAINTER || message > SLM_SETRANGE) {
        return false;
    }
    bool query = message == SLM_GETVALUE || message == SLM_GETRANGE;
    *result = 0;
    // Set-value and set-range take their own lock, so they are handled before the one below.
    if (message == SLM_SETVALUE) {
        sliderSetValue(window, int16_t(wParam), 1);
        return false;
    }
    if (message == SLM_SETRANGE) {
        sliderSetRange(window, int16_t(win16::LOWORD(lParam)), int16_t(win16::HIWORD(lParam)));
        return false;
    }
    SliderLock lock(window);
    if (!lock) {
        // Without a record a query is still answered, with 0, while a setting goes on to
        // DefWindowProc.
        return query;
    }
    // The settings below only store: none of them invalidates the window, so a change shows at the
    // next repaint.
    SliderData& data = lock.record();
    switch (message) {
    case SLM_SETPAINTER:
        (wParam != 0 ? data.trackPainter : data.thumbPainter) = win16::FarPtr(uint32_t(lParam));
        break;
    case SLM_SETUSERDATA:
        data.userData = uint32_t(lParam);
        break;
    case SLM_SETTHUMBSIZE:
        data.thumbWidth = win16::LOWORD(lParam);
        data.thumbHeight = win16::HIWORD(lParam);
        break;
    case SLM_SETTHUMBOFFSET:
        // The far edge is worked out once, from the present client and thumb sizes. A sender that
        // also changes the thumb size must do that first, or the offset fits the old size.
        data.thumbOffset = int16_t(wParam) == -1 ? farEdgeOffset(window, data) : int16_t(wParam);
        break;
    case SLM_GETVALUE:
        *result = wParam != 0 ? data.thumbPos : data.value; // sign-extended
        break;
    case SLM_GETRANGE:
        *result = win16::MAKELONG(uint16_t(data.minimum), uint16_t(data.maximum));
        break;
    default:
        break;
    }
    return query;
}

} // namespace

int16_t registerSliderClass(win16::HINSTANCE instance) {
    win16::WNDCLASS windowClass;
    windowClass.style = 0; // no double clicks: a second click is a second WM_LBUTTONDOWN
    windowClass.windowProc = &SLIDERWNDPROC;
    windowClass.classExtra = 0;
    // No extra window bytes are needed, since the record hangs on a property.
    windowClass.windowExtra = 0;
    windowClass.instance = instance;
    windowClass.icon = 0;
    windowClass.cursor = win16::LoadCursor(win16::HINSTANCE{}, win16::IDC_ARROW);
    // A class background may be a system colour number plus one instead of a real brush; the added
    // one keeps colour 0 distinct from no brush.
    windowClass.background = win16::HBRUSH(uint16_t(win16::COLOR_WINDOW + 1));
    windowClass.menuName = nullptr;
    windowClass.className = SLIDER_CLASS;
    return win16::RegisterClass(&windowClass) ? 1 : 0;
}

void unregisterSliderClass(win16::HINSTANCE instance) {
    win16::UnregisterClass(SLIDER_CLASS, instance);
}

} // namespace zedova

int32_t SLIDERWNDPROC(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    using namespace zedova;
    int32_t result = 0;
    if (sliderMessage(window, message, wParam, lParam, &result)) {
        return result;
    }
    switch (message) {
    case win16::WM_CREATE:
        if (createSlider(window) != 0) {
            return -1;
        }
        break;
    case win16::WM_DESTROY:
        destroySlider(window);
        break;
    case win16::WM_PAINT:
        sliderPaint(window);
        break;
    case win16::WM_ERASEBKGND:
        if (sliderTracking) {
            return 0; // the erase that InvalidateRect asked for never reaches the screen
        }
        break;
    case win16::WM_LBUTTONDOWN:
        sliderTrack(window);
        break;
    default:
        break;
    }
    return win16::DefWindowProc(window, message, wParam, lParam);
}
