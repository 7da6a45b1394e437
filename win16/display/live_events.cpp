// The live window's events: SDL mouse and key events delivered as the platform's input, the
// pointer's window pixels mapped back to screen pixels.
#include "win16/display/live_scale.h"
#include "win16/display/live_state.h"
#include "win16/user/constants.h"
#include "win16/user/input.h"
#include "win16/user/keyboard_layout.h"

#include <optional>

namespace win16 {

namespace {

// The virtual key of an SDL key. Characters are those of the key's own label in the user's
// layout, typed as on a US keyboard (TranslateMessage makes the characters), so the keypad's
// digits and signs count as the main ones.
std::optional<uint16_t> virtualKeyFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_KP_MINUS:
        key = '-';
        break;
    case SDLK_KP_PERIOD:
        key = '.';
        break;
    default:
        if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
            key = '1' + (key - SDLK_KP_1);
        } else if (key == SDLK_KP_0) {
            key = '0';
        }
        break;
    }
    // The remaining keys with a printable ASCII code: letters, digits, punctuation, Space.
    if (key >= ' ' && key < 0x7F) {
        if (std::optional<KeyStroke> stroke = strokeForCharacter(char(key))) {
            return stroke->virtualKey;
        }
    }
    return std::nullopt;
}

void requestClose() {
    LiveState& s = liveState();
    s.closeRequested = true;
    SDL_HideWindow(s.window);
    // A polling loop waiting for the button to come up must not wait for ever.
    deliverButton(false);
}

// Window pixels to screen pixels: scaled back, from the shown part's corner.
void deliverPointer(int x, int y) {
    const LiveState& s = liveState();
    deliverMouseMove(s.viewX + toScreenCoordinate(x, s.scale),
                     s.viewY + toScreenCoordinate(y, s.scale));
}

} // namespace

bool takeEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        deliverPointer(event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        deliverPointer(event.button.x, event.button.y);
        deliverButton(event.type == SDL_MOUSEBUTTONDOWN);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (std::optional<uint16_t> key = virtualKeyFor(event.key.keysym.sym)) {
            deliverKey(*key, event.type == SDL_KEYDOWN);
            return true;
        }
        return false;
    case SDL_SYSWMEVENT:
        if (parentGone(event)) {
            requestClose(); // the window it belongs to has gone: as if closed itself
            return true;
        }
        return false;
    case SDL_QUIT:
        requestClose();
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            requestClose();
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            presentScreen(true);
        }
        return false;
    default:
        return false;
    }
}

} // namespace win16
