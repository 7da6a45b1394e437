// The input state: cursor, keys and beeps; what input sources deliver goes through here.
#include "win16/user/input.h"
#include "win16/user/constants.h"
#include "win16/user/queue.h"

#include <algorithm>

namespace win16 {

namespace {

struct InputState {
    POINT cursor{};
    KeySnapshot down;
    KeySnapshot wentDown; // since the last GetAsyncKeyState of that key
    int beeps = 0;
    std::string failure;
};

InputState& state() {
    static InputState s;
    return s;
}

} // namespace

void GetCursorPos(POINT* point) {
    inputSource().poll();
    if (point != nullptr) {
        *point = state().cursor;
    }
}

int16_t GetAsyncKeyState(uint16_t virtualKey) {
    inputSource().poll();
    uint8_t key = uint8_t(virtualKey);
    InputState& s = state();
    uint16_t result = (s.down[key] ? 0x8000 : 0) | (s.wentDown[key] ? 1 : 0);
    s.wentDown[key] = false;
    return int16_t(result);
}

int16_t GetKeyState(uint16_t virtualKey) {
    return messageKeys()[uint8_t(virtualKey)] ? int16_t(0x8000) : int16_t(0);
}

void MessageBeep(uint16_t /*kind*/) {
    ++state().beeps;
}
int beepCount() {
    return state().beeps;
}

void deliverMouseMove(int x, int y) {
    InputState& s = state();
    POINT next{int16_t(x), int16_t(y)};
    if (next.x == s.cursor.x && next.y == s.cursor.y) {
        return;
    }
    s.cursor = next;
    queueInput(WM_MOUSEMOVE, 0, s.cursor, s.down);
}

void deliverButton(bool down) {
    InputState& s = state();
    if (s.down[VK_LBUTTON] == down) {
        return;
    }
    s.down[VK_LBUTTON] = down;
    if (down) {
        s.wentDown[VK_LBUTTON] = true;
    }
    queueInput(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, s.cursor, s.down);
}

void deliverKey(uint16_t virtualKey, bool down) {
    InputState& s = state();
    uint8_t key = uint8_t(virtualKey);
    bool altHeld = s.down[VK_MENU] || (key == VK_MENU && down);
    s.down[key] = down;
    if (down) {
        s.wentDown[key] = true;
    }
    // With Alt held (and for Alt itself) keys become system keys, as menus expect.
    bool system = altHeld && !s.down[VK_CONTROL];
    uint16_t message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    queueInput(message, key, s.cursor, s.down);
}

const std::string& inputFailure() {
    return state().failure;
}
void clearInputFailure() {
    state().failure.clear();
}
void setInputFailure(const std::string& reason) {
    state().failure = reason;
}

} // namespace win16
