// runParametersDialog: the live copy, the slider class and the diagram's bitmap set up around
// one modal run of dialog 16001.
#include "dialog/parameters_dialog.h"

#include "dialog/profile_diagram.h"
#include "protocol/filter_state.h"
#include "protocol/parameter_block.h"
#include "slider/slider.h"
#include "win16/gdi/gdi.h"
#include "win16/kernel/memory.h"
#include "win16/user/dialogs.h"
#include "win16/user/message_box.h"
#include "win16/user/painting.h"

namespace zedova {

namespace {

// The owner of the dialog: the host's main window, or none when the host gave no window info.
win16::HWND hostMainWindow() {
    const FarPtr info = readHost(hostField::windowInfo);
    if (info.isNull())
        return win16::HWND{};
    return win16::HWND{win16::readFar<HostWindowInfo>(info).mainWindow};
}

} // namespace

bool runParametersDialog() {
    FilterState& s = filterState;
    const ParameterRecord record = readParameterRecord();
    s.amount = record.amount;
    s.ridges = record.ridges;
    s.mode = record.mode;
    registerSliderClass(s.moduleInstance); // a failure shows as a dialog that cannot be made

    const win16::HDC screen = win16::GetDC(win16::HWND{});
    s.memoryDC = win16::CreateCompatibleDC(screen);
    s.diagramBitmap = win16::CreateCompatibleBitmap(screen, DIAGRAM_SIZE, DIAGRAM_SIZE);
    const win16::HGDIOBJ previous = win16::SelectObject(s.memoryDC, s.diagramBitmap);
    win16::ReleaseDC(win16::HWND{}, screen);

    const int16_t result =
        win16::DialogBox(s.moduleInstance, DIALOG_PARAMETERS, hostMainWindow(), &ZEDOVADLGPROC);
    if (result == win16::IDCANCEL || result == -1)
        s.resultCode = RESULT_CANCELLED;

    win16::SelectObject(s.memoryDC, previous);
    win16::DeleteObject(s.diagramBitmap);
    win16::DeleteDC(s.memoryDC);
    s.diagramBitmap = {};
    s.memoryDC = {};
    unregisterSliderClass(s.moduleInstance);
    return true;
}

} // namespace zedova
