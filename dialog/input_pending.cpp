// The preview's input test: does a key press or a mouse button wait in the queue?
#include "dialog/live_preview.h"

#include "win16/user/constants.h"
#include "win16/user/messages.h"

namespace zedova {

bool inputPending() {
    using namespace win16;
    // The high word: the kinds of message in the queue now, not those newly added.
    const uint16_t queued = HIWORD(int32_t(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)));
    if ((queued & (QS_KEY | QS_MOUSEBUTTON)) == 0)
        return false;
    if (queued & QS_KEY) { // key-ups and characters alone let the render go on
        MSG message;
        return PeekMessage(&message, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD);
    }
    return true;
}

} // namespace zedova
