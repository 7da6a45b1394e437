// Text in messages: WM_SETTEXT and WM_GETTEXT carry a far pointer in lParam, as they always did.
#pragma once

#include "win16/kernel/memory.h"

#include <string>

namespace win16 {

// Native memory seen through a far pointer for as long as this lives.
struct FarBuffer {
    FarPtr pointer;
    FarBuffer(void* memory, uint32_t bytes) : pointer(mapHost(memory, bytes)) {}
    ~FarBuffer() { unmapHost(pointer); }
    FarBuffer(const FarBuffer&) = delete;
    FarBuffer& operator=(const FarBuffer&) = delete;
};

// The zero-terminated string at a far pointer (a message's lParam); a bad pointer faults.
std::string readFarString(int32_t lParam);
// Copies `text` to the buffer of `size` bytes at a far pointer, cut to size - 1 characters and
// terminated. Returns the characters copied.
int32_t writeFarString(int32_t lParam, uint16_t size, const std::string& text);

} // namespace win16
