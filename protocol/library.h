// The module's start-up and exit routines and the run-time's exported stub.
#pragma once

#include "fixmath/export.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

// Run once when the module is loaded: keeps the instance and maps the data segment. 1 lets the
// load succeed.
int16_t initLibrary(win16::HINSTANCE instance);

} // namespace zedova

// Exported as ordinal 4; called at unload. Returns 1.
ZEDOVA_EXPORT int16_t WEP(int16_t exitType);

// Exported as ordinal 33: the run-time's stub, returns 0.
ZEDOVA_EXPORT int16_t ___EXPORTEDSTUB();
