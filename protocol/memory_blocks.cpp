// allocBlock and freeBlock over the platform's global memory.
#include "protocol/memory_blocks.h"

#include "win16/kernel/memory.h"

namespace zedova {

win16::FarPtr allocBlock(int32_t bytes) {
    const win16::HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE, uint32_t(bytes));
    if (block == win16::HGLOBAL{})
        return {};
    const win16::FarPtr pointer = win16::GlobalLock(block);
    // Callers get only the pointer, never the handle, so a block that cannot be locked must be
    // freed here or it leaks.
    if (!pointer)
        win16::GlobalFree(block);
    return pointer;
}

void freeBlock(win16::FarPtr pointer) {
    if (pointer.selector() == 0)
        return;
    // allocBlock hands out no handle, so it is looked up again from the selector; the pointer's
    // offset plays no part.
    const win16::HGLOBAL block = win16::GlobalHandle(pointer.selector());
    if (block == win16::HGLOBAL{})
        return;
    win16::GlobalUnlock(block);
    win16::GlobalFree(block);
}

} // namespace zedova
