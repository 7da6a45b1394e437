// The deferred parameters dialog of the first Continue: the dialog, then the run's tables from
// what the ParameterRecord holds afterwards.
#include "host/deferred_dialog.h"

#include "host/filter_state.h"
#include "host/module_dialogs.h"
#include "host/parameter_block.h"
#include "host/ripple_tables.h"

namespace zedova {

void runDeferredDialog() {
    moduleDialogs().runParametersDialog();
    // What the dialog changed only in the live copy is dropped; after OK the record holds
    // the confirmed values, after Cancel the earlier ones.
    const ParameterRecord record = readParameterRecord();
    filterState.amount = record.amount;
    filterState.ridges = record.ridges;
    filterState.mode = record.mode;
    freeRippleTables(); // none are expected: Start and every preview render leave none
    buildRippleTables();
    filterState.dialogWanted = 0;
}

} // namespace zedova
