// The module's data segment: its own data that the host reaches by far pointer (FilterState,
// the service cells and requests), mapped into selectors while the module is loaded.
#pragma once

#include "win16/kernel/far_ptr.h"

#include <cstdint>

namespace zedova {

// Called by initLibrary and WEP. Mapping fails only when the selector table is full.
bool mapDataSegment();
void unmapDataSegment();

// Far address of `bytes` bytes of FilterState or of serviceBlocks. Anything else is a broken
// contract: the host cannot reach native module memory outside the segment.
win16::FarPtr farAddressOf(const void* object, uint32_t bytes);

template <class T>
win16::FarPtr farAddressOf(const T& object) {
    return farAddressOf(&object, sizeof(T));
}

} // namespace zedova
