// The module's two dialogs as the dispatcher and the passes call them. dialog/ builds on
// protocol/, so protocol/ knows the dialogs only as these procedures, handed in by the module's
// start-up.
#pragma once

namespace zedova {

struct ModuleDialogs {
    void (*showAboutBox)() = nullptr;        // the About box over the AboutBlock's main window
    bool (*runParametersDialog)() = nullptr; // the modal parameters dialog
};

// Called once by the module's start-up, before any call of the entry point.
void handInModuleDialogs(const ModuleDialogs& dialogs);

// The dialogs handed in; both procedures are set.
const ModuleDialogs& moduleDialogs();

} // namespace zedova
