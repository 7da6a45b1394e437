// The module's entry point: ENTRYPOINT1 and the selector dispatcher behind it.
#pragma once

#include "fixmath/export.h"
#include "win16/kernel/far_ptr.h"

#include <cstdint>

// Exported as ordinal 1. `result` points to the int16 result code, stored before returning.
ZEDOVA_EXPORT int16_t ENTRYPOINT1(int16_t selector, win16::FarPtr block, win16::FarPtr data,
                                  win16::FarPtr result);

namespace zedova {

// The body of ENTRYPOINT1: renews resultCode and hostRecord, makes sure the parameters exist
// (for every selector but About), runs the selector's handler and reports its result.
int16_t dispatchSelector(int16_t selector, win16::FarPtr block, win16::FarPtr data,
                         win16::FarPtr result);

} // namespace zedova
