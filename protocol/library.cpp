// Library start-up and exit.
#include "protocol/library.h"

#include "fixmath/arithmetic_path.h"
#include "protocol/data_segment.h"
#include "protocol/filter_state.h"
#include "win16/kernel/processor.h"

namespace zedova {

namespace {

// The processor test, made once per load: the library's routines then take its path.
void handInArithmeticPath() {
    const bool is286 = (win16::GetWinFlags() & win16::WF_CPU286) != 0;
    fixmath::setArithmeticPath(is286 ? fixmath::ARITHMETIC_PATH_NARROW
                                     : fixmath::ARITHMETIC_PATH_WIDE);
}

} // namespace

int16_t initLibrary(win16::HINSTANCE instance) {
    filterState.moduleInstance = instance;
    handInArithmeticPath();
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
