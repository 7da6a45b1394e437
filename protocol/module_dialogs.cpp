// The module's dialogs as handed in at start-up.
#include "protocol/module_dialogs.h"

#include <cassert>

namespace zedova {

namespace {

ModuleDialogs handedIn;

} // namespace

void handInModuleDialogs(const ModuleDialogs& dialogs) {
    handedIn = dialogs;
}

const ModuleDialogs& moduleDialogs() {
    assert(handedIn.showAboutBox != nullptr && handedIn.runParametersDialog != nullptr &&
           "the module's start-up hands in its dialogs before the first call");
    return handedIn;
}

} // namespace zedova
