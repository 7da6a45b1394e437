// The live window among the display's other windows: transient for a host's window (an
// image window that opened the dialog), centred over it, kept on the display, and closed when
// that window goes. X11 only: elsewhere the window is centred on its display.
#include "win16/display/live_state.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>

namespace win16 {

namespace {

// Room left for a window manager's frame around a window not yet shown (whose frame is not
// yet known) [pixels]: a title bar above, thin borders elsewhere.
constexpr int FRAME_TOP = 32;
constexpr int FRAME_SIDE = 6;

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

X11Window x11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// The parent's rectangle on the root window; false when it cannot be read (gone, or no X11).
bool parentRectangle(SDL_Rect* rectangle) {
    const LiveState& s = liveState();
    const X11Window own = x11Of(s.window);
    if (own.display == nullptr || s.parent == 0) {
        return false;
    }
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    if (XGetWindowAttributes(own.display, Window(s.parent), &attributes) == 0 ||
        XTranslateCoordinates(own.display, Window(s.parent), attributes.root, 0, 0, &x, &y,
                              &child) == 0) {
        return false;
    }
    *rectangle = {x, y, attributes.width, attributes.height};
    return true;
}

} // namespace

bool belongTo(unsigned long parent) {
    const X11Window own = x11Of(liveState().window);
    if (own.display == nullptr || parent == 0) {
        return false;
    }
    XSetTransientForHint(own.display, own.window, Window(parent));
    // A dialog, as the window manager's dialogs are: no taskbar entry of its own.
    const Atom type = XInternAtom(own.display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(own.display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(own.display, own.window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    // The parent's destruction comes through SDL's event loop as a window-manager event.
    XSelectInput(own.display, Window(parent), StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XFlush(own.display);
    return true;
}

void placeWindow(int width, int height, int* x, int* y) {
    LiveState& s = liveState();
    SDL_Rect parent{};
    const bool overParent = parentRectangle(&parent);
    // The display the parent's centre is on, else the window's own.
    int index = SDL_GetWindowDisplayIndex(s.window);
    if (overParent) {
        const SDL_Point centre{parent.x + parent.w / 2, parent.y + parent.h / 2};
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&centre, &bounds)) {
                index = i;
            }
        }
    }
    SDL_Rect usable{0, 0, width, height};
    if (index < 0 || SDL_GetDisplayUsableBounds(index, &usable) != 0) {
        SDL_GetDisplayBounds(std::max(index, 0), &usable);
    }
    const SDL_Rect around = overParent ? parent : usable;
    *x = around.x + (around.w - width) / 2;
    *y = around.y + (around.h - height) / 2;
    int top = FRAME_TOP, left = FRAME_SIDE, bottom = FRAME_SIDE, right = FRAME_SIDE;
    if (s.placed) {
        SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right);
    }
    // Kept on the display: the right and bottom edges first, so that a window larger than the
    // display keeps its caption and left edge on it.
    *x = std::min(*x, usable.x + usable.w - width - right);
    *y = std::min(*y, usable.y + usable.h - height - bottom);
    *x = std::max(*x, usable.x + left);
    *y = std::max(*y, usable.y + top);
}

bool parentGone(const SDL_Event& event) {
    const LiveState& s = liveState();
    if (event.type != SDL_SYSWMEVENT || s.parent == 0 || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == Window(s.parent);
}

} // namespace win16
