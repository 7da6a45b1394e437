// The module's dialogs as the dispatcher and the passes reach them.
#pragma once

namespace zedova {

// The About box over the AboutBlock's main window (selector About).
void showAboutBox();

// The deferred parameters dialog, run by the first Continue while dialogWanted is set.
void runDialogStep();

} // namespace zedova
