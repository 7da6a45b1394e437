// ENTRYPOINT1 and the selector dispatch.
#include "protocol/entry_point.h"

#include "protocol/filter_passes.h"
#include "protocol/filter_state.h"
#include "protocol/module_dialogs.h"
#include "protocol/parameter_block.h"

namespace zedova {

// Runs one host call: the state is reset, the selector picks a handler, and the outcome goes back
// both through the result pointer and as the return value. Handlers take no arguments; they find
// the host's record in filterState and leave their verdict in resultCode.
int16_t dispatchSelector(int16_t selector, FarPtr block, [[maybe_unused]] FarPtr data,
                         FarPtr result) {
    filterState.resultCode = RESULT_OK;
    filterState.hostRecord = block;

    // An AboutBlock has no paramHandle: About neither tests nor creates the parameters.
    if (selector != SELECTOR_ABOUT && !ensureParameterBlock()) {
        win16::writeFar(result, RESULT_NO_MEMORY);
        return RESULT_NO_MEMORY;
    }

    switch (selector) {
    case SELECTOR_ABOUT:
        moduleDialogs().showAboutBox();
        break;
    case SELECTOR_PARAMETERS:
        // Only a flag is set here; runDeferredDialog shows the dialog later and clears it.
        filterState.dialogWanted = 1;
        break;
    case SELECTOR_PREPARE:
        prepareFilter();
        break;
    case SELECTOR_START:
        startFilter();
        break;
    case SELECTOR_CONTINUE:
        continueFilter();
        break;
    case SELECTOR_FINISH:
        finishFilter();
        break;
    default:
        filterState.resultCode = RESULT_BAD_SELECTOR;
        break;
    }

    // Read after the switch, since a handler may have replaced the RESULT_OK set at the start.
    win16::writeFar(result, filterState.resultCode);
    return filterState.resultCode;
}

} // namespace zedova

int16_t ENTRYPOINT1(int16_t selector, win16::FarPtr block, win16::FarPtr data,
                    win16::FarPtr result) {
    return zedova::dispatchSelector(selector, block, data, result);
}
