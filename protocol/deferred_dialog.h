// The deferred parameters dialog that the first Continue runs while dialogWanted is set.
#pragma once

namespace zedova {

// The dialog (as handed in, module_dialogs.h), then the run's tables from what the
// ParameterRecord holds afterwards.
void runDeferredDialog();

} // namespace zedova
