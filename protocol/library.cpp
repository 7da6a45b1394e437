// Library start-up and exit.
#include "protocol/library.h"

#include "protocol/data_segment.h"
#include "protocol/filter_state.h"

namespace zedova {

// The fixed-point library chooses its path itself, at its first call that needs one, so that a
// caller reaching the exports before this start-up gets the processor's path too.
int16_t initLibrary(win16::HINSTANCE instance) {
    filterState.moduleInstance = instance;
    return mapDataSegment() ? 1 : 0;
}

} // namespace zedova

// The data segment goes with the module: its selectors must not outlive the mapped memory.
int16_t WEP([[maybe_unused]] int16_t exitType) {
    zedova::unmapDataSegment();
    return 1;
}

int16_t ___EXPORTEDSTUB() {
    return 0;
}
