// The message queue: posted messages, input waiting for its target, and synthesised WM_PAINT.
#include "win16/user/messages.h"
#include "win16/user/caret.h"
#include "win16/user/input.h"
#include "win16/user/queue.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

#include <deque>

namespace win16 {

namespace {

// Hands out messages from three places in a fixed order: posted messages, then raw input, then a
// WM_PAINT made up when a window needs painting. Input waits without a target and gets one only
// when takeMessage looks at it, so changes of focus, capture or windows in between still count.
// GetMessage and PeekMessage share takeMessage, but only GetMessage waits for the input source.
// SendMessage bypasses the queue and calls the window procedure directly.
MessageQueue& queue() {
    return windowSystem().queue;
}

bool isKeyMessage(uint16_t message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

uint16_t kindOf(uint16_t message) {
    if (isKeyMessage(message)) {
        return QS_KEY;
    }
    return message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
}

bool inRange(uint16_t message, uint16_t first, uint16_t last) {
    // 0 to 0 means no filter; otherwise both ends are included.
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The deepest shown window under a screen point that takes mouse input; statics let the
// mouse through to their parent, as do disabled children.
HWND windowFromPoint(POINT screen) {
    std::vector<HWND>& order = topLevelOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* window = findWindow(*it);
        if (window == nullptr || !(window->style & WS_VISIBLE)) {
            continue;
        }
        RECT outer;
        GetWindowRect(*it, &outer);
        if (screen.x < outer.left || screen.x >= outer.right || screen.y < outer.top ||
            screen.y >= outer.bottom) {
            continue;
        }
        if (window->style & WS_DISABLED) {
            return HWND{};
        }
        // The top-level window's own frame and title bar take the non-client messages.
        HWND found = window->handle;
        Window* current = window;
        for (;;) {
            POINT origin = clientOrigin(*current);
            int x = screen.x - origin.x;
            int y = screen.y - origin.y;
            if (x < 0 || y < 0 || x >= current->clientWidth() || y >= current->clientHeight()) {
                break; // the non-client area takes no client mouse messages
            }
            found = current->handle;
            Window* hit = nullptr;
            for (auto child = current->children.rbegin(); child != current->children.rend();
                 ++child) {
                Window* c = findWindow(*child);
                if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
                    !equalsCaseless(c->className, "Static") && x >= c->rect.left &&
                    x < c->rect.right && y >= c->rect.top && y < c->rect.bottom) {
                    hit = c;
                    break;
                }
            }
            if (hit == nullptr) {
                break;
            }
            current = hit;
        }
        return found;
    }
    return HWND{};
}

bool insideClient(const Window& window, POINT screen) {
    const POINT origin = clientOrigin(window);
    const int x = screen.x - origin.x, y = screen.y - origin.y;
    return x >= 0 && y >= 0 && x < window.clientWidth() && y < window.clientHeight();
}

HWND targetOf(const InputMessage& input) {
    if (isKeyMessage(input.message)) {
        // Without a focus window, keys go to the active window.
        return GetFocus() != HWND{} ? GetFocus() : GetActiveWindow();
    }
    // The capture comes before any hit test, so its window gets the mouse even outside its own
    // area.
    if (GetCapture() != HWND{}) {
        return GetCapture();
    }
    return windowFromPoint(input.screen);
}

MSG messageFor(const InputMessage& input, HWND target) {
    MSG m;
    m.window = target;
    m.message = input.message;
    m.time = input.time;
    m.point = input.screen;
    if (isKeyMessage(input.message)) {
        m.wParam = input.virtualKey;
        m.lParam = input.keys[VK_MENU] ? 0x20000001 : 1; // repeat count 1; bit 29: Alt held
    } else if (const Window* window = findWindow(target);
               window != nullptr && window->parent == HWND{} && GetCapture() == HWND{} &&
               !insideClient(*window, input.screen)) {
        // On the frame or the title bar: the non-client message, the point left in screen
        // pixels. Any button message there counts as the left button's.
        const int16_t above = int16_t(input.screen.y - clientOrigin(*window).y);
        const bool onTitle = above < 0 && above >= -(window->insets.top - window->insets.left) &&
                             window->insets.top > window->insets.left;
        m.message = input.message == WM_MOUSEMOVE     ? WM_NCMOUSEMOVE
                    : input.message == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN
                                                      : WM_NCLBUTTONUP;
        m.wParam = onTitle ? HTCAPTION : HTBORDER;
        m.lParam = MAKELONG(uint16_t(input.screen.x), uint16_t(input.screen.y));
    } else {
        POINT client = input.screen;
        ScreenToClient(target, &client);
        m.wParam = uint16_t((input.keys[VK_LBUTTON] ? MK_LBUTTON : 0) |
                            (input.keys[VK_SHIFT] ? MK_SHIFT : 0) |
                            (input.keys[VK_CONTROL] ? MK_CONTROL : 0));
        m.lParam = MAKELONG(uint16_t(client.x), uint16_t(client.y));
    }
    return m;
}

bool takeMessage(MSG* out, HWND filter, uint16_t first, uint16_t last, bool remove) {
    MessageQueue& q = queue();
    inputSource().now();
    blinkCaret(); // the message loop keeps the caret blinking, as a timer would
    q.added = 0;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if ((filter == HWND{} || it->window == filter) && inRange(it->message, first, last)) {
            *out = *it;
            if (remove) {
                q.posted.erase(it);
            }
            return true;
        }
    }
    for (auto it = q.input.begin(); it != q.input.end();) {
        HWND target = targetOf(*it);
        if (target == HWND{}) {
            it = q.input.erase(it); // nobody to take it: input on the desktop or a dead window
            continue;
        }
        if ((filter == HWND{} || target == filter) && inRange(it->message, first, last)) {
            *out = messageFor(*it, target);
            if (remove) {
                q.lastKeys = it->keys;
                q.input.erase(it);
            }
            return true;
        }
        ++it;
    }
    if (inRange(WM_PAINT, first, last)) {
        if (HWND window = windowToPaint(filter); window != HWND{}) {
            *out = MSG{};
            out->window = window;
            out->message = WM_PAINT;
            out->time = inputSource().now();
            return true;
        }
    }
    return false;
}

// A posted message, stamped with the clock now.
MSG postedMessage(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    MSG m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = inputSource().now();
    return m;
}

} // namespace

void queueInput(uint16_t message, uint16_t virtualKey, POINT screen, const KeySnapshot& keys) {
    MessageQueue& q = queue();
    q.input.push_back({message, virtualKey, screen, keys, inputSource().now()});
    q.added |= kindOf(message);
}

const KeySnapshot& messageKeys() {
    return queue().lastKeys;
}

void postInFront(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    queue().posted.push_front(postedMessage(window, message, wParam, lParam));
    queue().added |= QS_POSTMESSAGE;
}

void forgetWindowMessages(HWND window) {
    // Waiting input needs no such sweep, since it holds no window and gets its target when looked
    // at.
    std::erase_if(queue().posted, [window](const MSG& m) { return m.window == window; });
}

int32_t SendMessage(HWND handle, uint16_t message, uint16_t wParam, int32_t lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr || window->procedure == nullptr) {
        return 0;
    }
    return window->procedure(handle, message, wParam, lParam);
}

bool PostMessage(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    // An empty handle is allowed, for messages such as WM_QUIT that belong to no window.
    if (window != HWND{} && !IsWindow(window)) {
        return false;
    }
    queue().posted.push_back(postedMessage(window, message, wParam, lParam));
    queue().added |= QS_POSTMESSAGE;
    return true;
}

void PostQuitMessage(int16_t exitCode) {
    // Waits behind messages already posted but comes ahead of input. As it has no window, a
    // GetMessage filtered to one window does not see it.
    PostMessage(HWND{}, WM_QUIT, uint16_t(exitCode), 0);
}

bool PeekMessage(MSG* message, HWND window, uint16_t first, uint16_t last, uint16_t flags) {
    MSG found;
    if (!takeMessage(&found, window, first, last, (flags & PM_REMOVE) != 0)) {
        return false;
    }
    // A null `message` only drops the copy; with PM_REMOVE the message is still taken off the
    // queue.
    if (message != nullptr) {
        *message = found;
    }
    return true;
}

int16_t GetMessage(MSG* message, HWND window, uint16_t first, uint16_t last) {
    MSG found;
    // Searches again after each wait, because the input delivered may not pass the filter or may
    // have no target.
    while (!takeMessage(&found, window, first, last, true)) {
        if (!inputSource().waitForInput()) {
            setInputFailure(inputSource().ended());
            return -1;
        }
    }
    if (message != nullptr) {
        *message = found;
    }
    // -1 is non-zero too, so a loop that tests only for 0 would go on after a failed wait.
    return found.message == WM_QUIT ? 0 : 1;
}

bool waitForMessage(MSG* message) {
    // WM_QUIT counts as success here, so the caller has to look for it in the message.
    return GetMessage(message, HWND{}, 0, 0) != -1;
}

uint32_t GetQueueStatus(uint16_t flags) {
    MessageQueue& q = queue();
    inputSource().now();
    uint16_t now = q.posted.empty() ? 0 : QS_POSTMESSAGE;
    for (const InputMessage& input : q.input) {
        now |= kindOf(input.message);
    }
    if (windowToPaint(HWND{}) != HWND{}) {
        now |= QS_PAINT;
    }
    // Reading uses up the added kinds: a second call with nothing new has 0 in the low word, while
    // the high word still shows all that waits.
    uint16_t added = q.added;
    q.added = 0;
    return uint32_t(MAKELONG(uint16_t(added & flags), uint16_t(now & flags)));
}

int32_t DispatchMessage(const MSG* message) {
    if (message == nullptr || message->window == HWND{}) {
        return 0;
    }
    return SendMessage(message->window, message->message, message->wParam, message->lParam);
}

} // namespace win16
