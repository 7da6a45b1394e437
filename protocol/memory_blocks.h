// The module's memory: movable global blocks kept locked from allocation to release.
#pragma once

#include "win16/kernel/far_ptr.h"

#include <cstdint>

namespace zedova {

// A locked movable block of `bytes` bytes (not zero-filled), or null when out of memory.
win16::FarPtr allocBlock(int32_t bytes);

// Unlocks and frees the block `pointer` lies in; nothing when its selector is zero.
void freeBlock(win16::FarPtr pointer);

} // namespace zedova
