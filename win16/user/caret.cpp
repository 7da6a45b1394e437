// The caret, drawn by inverting its block on its window's client area, and its blinking.
#include "win16/user/caret.h"
#include "win16/gdi/gdi.h"
#include "win16/user/input.h"
#include "win16/user/painting.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

#include <algorithm>

namespace win16 {

namespace {

CaretState& caret() {
    return windowSystem().caret;
}

// Inverts the block: drawn and erased alike.
void invert(const CaretState& c) {
    HDC context = GetDC(c.owner);
    if (context == HDC{}) {
        return;
    }
    RECT block{int16_t(c.x), int16_t(c.y), int16_t(c.x + c.width), int16_t(c.y + c.height)};
    InvertRect(context, &block);
    ReleaseDC(c.owner, context);
}

void turnOff(CaretState& c) {
    if (c.on) {
        invert(c);
        c.on = false;
    }
}

// Drawn now, and the blink time counted from now: the caret is seen whole at once.
void turnOnAfresh(CaretState& c) {
    if (!c.on) {
        invert(c);
        c.on = true;
    }
    c.toggledAt = inputSource().blinkTicks();
}

bool owns(const CaretState& c, HWND window) {
    return c.owner != HWND{} && (window == HWND{} || window == c.owner);
}

} // namespace

void CreateCaret(HWND window, HBITMAP bitmap, int16_t width, int16_t height) {
    DestroyCaret();
    if (findWindow(window) == nullptr || bitmap != HBITMAP{}) {
        return;
    }
    CaretState& c = caret();
    c.owner = window;
    c.width = width > 0 ? width : 1;
    c.height = height > 0 ? height : 1;
    c.x = c.y = 0;
    c.hidden = 1;
    c.on = false;
}

void DestroyCaret() {
    CaretState& c = caret();
    if (c.owner == HWND{}) {
        return;
    }
    turnOff(c);
    c = CaretState{};
}

void HideCaret(HWND window) {
    CaretState& c = caret();
    if (!owns(c, window)) {
        return;
    }
    turnOff(c);
    ++c.hidden;
}

void ShowCaret(HWND window) {
    CaretState& c = caret();
    if (!owns(c, window) || c.hidden == 0) {
        return;
    }
    if (--c.hidden == 0) {
        turnOnAfresh(c);
    }
}

void SetCaretPos(int16_t x, int16_t y) {
    CaretState& c = caret();
    if (c.owner == HWND{}) {
        return;
    }
    turnOff(c);
    c.x = x;
    c.y = y;
    if (c.hidden == 0) {
        turnOnAfresh(c);
    }
}

void GetCaretPos(POINT* point) {
    if (point != nullptr) {
        *point = POINT{int16_t(caret().x), int16_t(caret().y)};
    }
}

uint16_t GetCaretBlinkTime() {
    return windowSystem().caretBlinkTime;
}

void SetCaretBlinkTime(uint16_t milliseconds) {
    windowSystem().caretBlinkTime = std::max<uint16_t>(milliseconds, 1);
}

std::optional<uint32_t> untilCaretBlinks() {
    const CaretState& c = caret();
    if (c.owner == HWND{} || c.hidden != 0) {
        return std::nullopt;
    }
    // Compared as time passed, so a wrap of the clock is harmless.
    const uint32_t passed = inputSource().blinkTicks() - c.toggledAt;
    const uint32_t period = GetCaretBlinkTime();
    return passed >= period ? 0 : period - passed;
}

void blinkCaret() {
    CaretState& c = caret();
    if (untilCaretBlinks() != uint32_t(0)) {
        return;
    }
    invert(c);
    c.on = !c.on;
    c.toggledAt = inputSource().blinkTicks();
}

void restartCaretBlink() {
    CaretState& c = caret();
    if (c.owner != HWND{} && c.hidden == 0) {
        turnOnAfresh(c);
    }
}

void forgetCaretOf(HWND window) {
    if (window != HWND{} && caret().owner == window) {
        DestroyCaret(); // erased while the window is still there to draw on
    }
}

} // namespace win16
