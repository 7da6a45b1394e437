// The deferred parameters dialog of the first Continue: the dialog, then the run's tables from
// what the ParameterRecord holds afterwards.
#include "protocol/deferred_dialog.h"

#include "protocol/filter_state.h"
#include "protocol/module_dialogs.h"
#include "protocol/parameter_block.h"
#include "protocol/ripple_tables.h"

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
