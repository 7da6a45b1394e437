// The deferred dialog step of the first Continue.
#include "host/dialog_steps.h"

#include "host/filter_state.h"
#include "host/parameter_block.h"
#include "host/ripple_tables.h"

namespace zedova {

// FIXME: placeholder until the parameters dialog exists: shows no dialog, keeps the stored
// parameters as if confirmed unchanged, builds the tables and processes no tile.
void runDialogStep() {
    const ParameterRecord record = readParameterRecord();
    filterState.amount = record.amount;
    filterState.ridges = record.ridges;
    filterState.mode = record.mode;
    buildRippleTables();
    filterState.dialogWanted = 0;
}

} // namespace zedova
