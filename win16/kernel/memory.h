// Segmented memory: global blocks, selectors, and the checked way from a far pointer to bytes.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace win16 {

constexpr uint16_t GMEM_FIXED = 0x0000;
constexpr uint16_t GMEM_MOVEABLE = 0x0002;
constexpr uint16_t GMEM_ZEROINIT = 0x0040;
constexpr uint16_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Global blocks of any 32-bit size. A block over 64 KB spans consecutive selectors, one per
// 64 KB, so a huge pointer advanced by advanceFar() walks from one into the next. A block's
// handle is the value of its first selector. Without GMEM_ZEROINIT a block is filled with
// 0xCC, so nothing can come to rely on zeros it was not promised.
// A failed call returns the null handle or pointer, as the real ones do; 0 bytes fail.
HGLOBAL GlobalAlloc(uint16_t flags, uint32_t bytes);
FarPtr GlobalLock(HGLOBAL block);        // pointer to byte 0; counts a lock
bool GlobalUnlock(HGLOBAL block);        // true while still locked afterwards
HGLOBAL GlobalFree(HGLOBAL block);       // null handle on success, the handle on failure
HGLOBAL GlobalHandle(uint16_t selector); // the block a selector belongs to, or null
uint32_t GlobalSize(HGLOBAL block);      // bytes, or 0 for a bad handle

// Gives `block` the `bytes` bytes at `memory` (from new std::byte[]) and hands back in `memory`
// the bytes it had, as a protected-mode kernel moves a block under its selectors: far pointers
// into the block stay valid and reach the new bytes. This lets a module's thread hand a buffer
// it filled elsewhere to a block without copying it. False, and nothing exchanged, for a bad
// handle, host memory, or a size other than the block's.
bool exchangeBlockMemory(HGLOBAL block, std::unique_ptr<std::byte[]>& memory, uint32_t bytes);

// Host memory seen by modules through selectors without a copy (an image buffer, a record).
// The memory must outlive the mapping; unmapHost() takes the selectors back. A mapping has
// no global handle (GlobalHandle() gives null), so a module cannot free it. Null when the
// selectors run out (about 4 GB in all) or for no memory or 0 bytes.
FarPtr mapHost(void* memory, uint32_t bytes);
void unmapHost(FarPtr mapped);

// Huge-pointer arithmetic: the one place where a far pointer moves. Advancing across 64 KB
// moves to the next selector of the same block; the result is not checked until resolved.
FarPtr advanceFar(FarPtr pointer, int32_t bytes);

// A far pointer whose range does not lie inside one live block. Raised by resolveFar() and by
// calls through bad far procedures; the host turns it into an error naming the module at the
// module boundary. Its type information lives in libwin16.so, so modules can throw and catch it.
class __attribute__((visibility("default"))) ProtectionFault : public std::runtime_error {
  public:
    ProtectionFault(FarPtr pointer, uint32_t bytes);
    ~ProtectionFault() override;
    FarPtr pointer;
    uint32_t bytes;
};

// Native address of `bytes` bytes at `pointer`, after checking that all of them lie inside
// the block the selector belongs to (a range may cross selectors of one huge block).
// Throws ProtectionFault otherwise, also for null.
std::byte* resolveFar(FarPtr pointer, uint32_t bytes);

template <class T>
T readFar(FarPtr pointer) {
    T value;
    std::memcpy(&value, resolveFar(pointer, sizeof(T)), sizeof(T));
    return value;
}

template <class T>
void writeFar(FarPtr pointer, const T& value) {
    std::memcpy(resolveFar(pointer, sizeof(T)), &value, sizeof(T));
}

// Test hook for out-of-memory paths: the nth GlobalAlloc from now on (1 = the next) fails,
// once. 0 cancels a pending failure.
void failNthAllocation(uint32_t n);
// The same for GlobalLock: the nth call from now on returns null and counts no lock.
void failNthLock(uint32_t n);

// Blocks currently allocated and not freed (mappings of host memory not counted; loaded
// resources are blocks and count): lets tests see that a path leaks nothing.
uint32_t liveBlockCount();

} // namespace win16
