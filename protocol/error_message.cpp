// showErrorMessage: loads the text and the caption from the module and shows them.
#include "protocol/error_message.h"

#include "protocol/filter_state.h"
#include "win16/kernel/modules.h"
#include "win16/user/message_box.h"

namespace zedova {

void showErrorMessage(uint16_t stringId) {
    char text[256] = {};
    char caption[128] = {};
    win16::LoadString(filterState.moduleInstance, stringId, text, sizeof text);
    win16::LoadString(filterState.moduleInstance, STRING_CAPTION, caption, sizeof caption);
    const FarPtr windowInfo = readHost(hostField::windowInfo);
    const auto owner = win16::HWND(win16::readFar<HostWindowInfo>(windowInfo).mainWindow);
    win16::MessageBox(owner, text, caption, win16::MB_ICONSTOP | win16::MB_OK);
}

} // namespace zedova
