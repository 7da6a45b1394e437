// The deferred dialog step of the first Continue: the dialog, then the run's tables from what
// the ParameterRecord holds afterwards.
#include "host/dialog_steps.h"

#include "dialog/parameters_dialog.h"
#include "host/filter_state.h"
#include "host/parameter_block.h"
#include "host/ripple_tables.h"

namespace zedova {

void runDialogStep() {
    runParametersDialog();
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
