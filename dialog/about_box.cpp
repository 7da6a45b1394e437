// The About box: shown for the About selector over the host's main window.
#include "dialog/about_box.h"

#include "dialog/window_routines.h"
#include "protocol/filter_state.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"

namespace zedova {

void showAboutBox() {
    // For About the call's block is an AboutBlock: its first field leads to the main window.
    FarPtr windowInfo =
        readField(filterState.hostRecord, RecordField<FarPtr, offsetof(AboutBlock, windowInfo)>{});
    uint16_t owner =
        readField(windowInfo, RecordField<uint16_t, offsetof(HostWindowInfo, mainWindow)>{});
    win16::DialogBox(filterState.moduleInstance, ABOUT_DIALOG, win16::HWND{owner}, &ABOUTDLGPROC);
}

} // namespace zedova

int16_t ABOUTDLGPROC(win16::HWND dialog, uint16_t message, uint16_t wParam,
                     [[maybe_unused]] int32_t lParam) {
    switch (message) {
    case win16::WM_INITDIALOG:
        zedova::centreWindow(dialog, zedova::CENTRE_HORIZONTAL | zedova::CENTRE_VERTICAL);
        return 1;
    case win16::WM_COMMAND:
        if (wParam != win16::IDOK) {
            return 0; // IDCANCEL from Escape among them: the box stays
        }
        win16::EndDialog(dialog, 0);
        return 1;
    case win16::WM_LBUTTONDOWN:
        win16::EndDialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}
