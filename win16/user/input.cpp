// Input: the cursor, keys and beeps (window_system.h), and what input sources deliver to them.
#include "win16/user/input.h"
#include "win16/user/constants.h"
#include "win16/user/queue.h"
#include "win16/user/window_system.h"

namespace win16 {

namespace {

// Holds the cursor and key state that input sources report, and answers the application's
// questions from it. The deliver functions update this state first and then queue a message along
// with the keys as they now stand. GetCursorPos and GetAsyncKeyState poll the source before they
// read, so input that is due is counted.
InputDevices& devices() {
    return windowSystem().devices;
}

} // namespace

void GetCursorPos(POINT* point) {
    inputSource().poll();
    if (point != nullptr) {
        *point = devices().cursor;
    }
}

int16_t GetAsyncKeyState(uint16_t virtualKey) {
    inputSource().poll();
    uint8_t key = uint8_t(virtualKey);
    InputDevices& s = devices();
    uint16_t result = (s.down[key] ? 0x8000 : 0) | (s.wentDown[key] ? 1 : 0);
    // Reading uses up the low bit: a key pressed and released between two calls gives 1 once, then
    // 0.
    s.wentDown[key] = false;
    return int16_t(result);
}

int16_t GetKeyState(uint16_t virtualKey) {
    // Reads the keys of the last input message removed from the queue, which can lag behind the
    // devices.
    return messageKeys()[uint8_t(virtualKey)] ? int16_t(0x8000) : int16_t(0);
}

void MessageBeep(uint16_t /*kind*/) {
    Beeps& beeps = windowSystem().beeps;
    ++beeps.count;
    if (beeps.listener != nullptr) {
        beeps.listener();
    }
}
void setBeepListener(BeepListener listener) {
    windowSystem().beeps.listener = listener;
}
int beepCount() {
    return windowSystem().beeps.count;
}

void deliverMouseMove(int x, int y) {
    InputDevices& s = devices();
    POINT next{int16_t(x), int16_t(y)};
    if (next.x == s.cursor.x && next.y == s.cursor.y) {
        return;
    }
    s.cursor = next;
    queueInput(WM_MOUSEMOVE, 0, s.cursor, s.down);
}

void deliverButton(bool down) {
    InputDevices& s = devices();
    // A repeated report of the same button state queues nothing, whereas deliverKey queues each
    // repeat.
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
    InputDevices& s = devices();
    uint8_t key = uint8_t(virtualKey);
    // Read before the key's state changes, so that releasing Alt itself still counts as Alt held
    // and gives WM_SYSKEYUP.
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
    return windowSystem().failures.input;
}
void clearInputFailure() {
    windowSystem().failures.input.clear();
}
void setInputFailure(const std::string& reason) {
    windowSystem().failures.input = reason;
}

} // namespace win16
