// Global blocks and the selector table: allocation, locking, host mappings, checked resolving.
#include "win16/kernel/memory.h"

#include "win16/kernel/kernel_state.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

namespace win16 {

namespace {

using namespace kernel;

// Reserves runs of selectors for global blocks and host mappings, and turns far pointers back into
// native addresses. GlobalAlloc and mapHost both take a run with takeSelectors; addBlock then
// files the block under its first selector in `blocks` and under each selector of the run in
// `blockAt`. Calls that get a handle search `blocks`, while resolveFar and GlobalHandle go through
// `blockAt`. The two must change together, so freeing or unmapping clears the selectors before
// erasing the block they point to.
SelectorTable& table() {
    return kernelState().memory;
}

// Rounds up, so 65,537 bytes take 2 selectors. The sum is done in 64 bits because 0xFFFFFFFF bytes
// would wrap in 32 and give 0 selectors instead of 65,536.
uint32_t selectorsFor(uint32_t bytes) {
    return uint32_t((uint64_t(bytes) + SEGMENT_BYTES - 1) / SEGMENT_BYTES);
}

// Next fit from where the last search ended, so freed selectors are reused late and a stale
// pointer faults for as long as possible. A run never wraps past the last selector. Returns 0
// when no run of `count` selectors plus the guard is free.
uint16_t takeSelectors(SelectorTable& t, uint32_t count) {
    // The extra selector is a guard that belongs to no block: a pointer advanced just off the end
    // lands on it and faults instead of reaching a neighbour.
    const uint32_t needed = count + 1;
    const uint32_t span = LAST_DATA_SELECTOR - FIRST_DATA_SELECTOR + 1;
    if (count == 0 || needed > span)
        return 0;
    uint32_t selector = t.nextSearch;
    uint32_t runStart = 0;
    uint32_t runLength = 0;
    // Going `needed` steps beyond one full round finds a free run that straddles the starting
    // point. The first pass sees only its tail; the second enters it from its beginning.
    for (uint32_t visited = 0; visited < span + needed; ++visited, ++selector) {
        if (selector > LAST_DATA_SELECTOR) {
            selector = FIRST_DATA_SELECTOR;
            // The last and first selectors are not adjacent, so a run counted up to the end cannot
            // go on here.
            runLength = 0;
        }
        if (t.use[selector] != SelectorUse::free) {
            runLength = 0;
            continue;
        }
        if (runLength++ == 0)
            runStart = selector;
        if (runLength < needed)
            continue;
        // With `count` 2 and a free run 100 to 102, selectors 100 and 101 become the block, 102
        // the guard, and the next search starts at 103.
        for (uint32_t s = runStart; s < runStart + count; ++s)
            t.use[s] = SelectorUse::block;
        t.use[runStart + count] = SelectorUse::guard;
        t.nextSearch = selector + 1 > LAST_DATA_SELECTOR ? FIRST_DATA_SELECTOR : selector + 1;
        return uint16_t(runStart);
    }
    return 0;
}

// Gives back `count` selectors from `first` and the guard after them.
void releaseSelectors(SelectorTable& t, uint16_t first, uint32_t count) {
    // The bound is inclusive to take in the guard. Clearing `blockAt` is what makes a stale
    // pointer fault in resolveFar.
    for (uint32_t s = first; s <= first + count; ++s) {
        t.use[s] = SelectorUse::free;
        t.blockAt[s] = nullptr;
    }
}

Block* blockOfSelector(uint16_t selector) {
    return table().blockAt[selector];
}

// Enters a block on the selectors takeSelectors() gave it.
Block& addBlock(SelectorTable& t, uint16_t first, uint32_t count, std::byte* base, uint32_t size) {
    // `blockAt` keeps raw pointers to this map element, so the element must stay where it is until
    // its selectors are released.
    Block& block = t.blocks[first];
    block.base = base;
    block.size = size;
    block.firstSelector = first;
    block.selectorCount = uint16_t(count);
    for (uint32_t s = first; s < first + count; ++s)
        t.blockAt[s] = &block;
    return block;
}

// The allocated (not mapped) block whose handle is `handle`.
Block* blockOfHandle(HGLOBAL handle) {
    SelectorTable& t = table();
    auto found = t.blocks.find(handleValue(handle));
    // Mappings sit in the same map under their first selector. Without the `mapped` test
    // GlobalFree would accept that selector as a handle and drop the host's mapping.
    if (found == t.blocks.end() || found->second.mapped)
        return nullptr;
    return &found->second;
}

std::string describeFault(FarPtr pointer, uint32_t bytes) {
    char text[80];
    std::snprintf(text, sizeof text, "protection fault at %04X:%04X (%u bytes)", pointer.selector(),
                  pointer.offset(), unsigned(bytes));
    return text;
}

} // namespace

ProtectionFault::ProtectionFault(FarPtr at, uint32_t length)
    : std::runtime_error(describeFault(at, length)), pointer(at), bytes(length) {}

// Defined out of line so that the vtable and type information are emitted here, once, and modules
// catch the same type.
ProtectionFault::~ProtectionFault() = default;

HGLOBAL GlobalAlloc(uint16_t flags, uint32_t bytes) {
    SelectorTable& t = table();
    // With a countdown of 3 two calls pass and the third fails; 0 means none is pending. It runs
    // before the size check, so a request for 0 bytes uses up a count too.
    if (t.failCountdown != 0 && --t.failCountdown == 0)
        return HGLOBAL{};
    if (bytes == 0)
        return HGLOBAL{};
    const uint32_t count = selectorsFor(bytes);
    const uint16_t first = takeSelectors(t, count);
    if (first == 0)
        return HGLOBAL{};
    // Selectors are taken before the memory, so they must go back if it runs out. The nothrow form
    // gives null here, where an exception would skip that step.
    std::unique_ptr<std::byte[]> memory(new (std::nothrow) std::byte[bytes]);
    if (!memory) {
        releaseSelectors(t, first, count);
        return HGLOBAL{};
    }
    std::memset(memory.get(), (flags & GMEM_ZEROINIT) ? 0x00 : 0xCC, bytes);
    // std::move is only a cast: the pointer changes hands in the assignment, after addBlock has
    // been given memory.get().
    addBlock(t, first, count, memory.get(), bytes).owned = std::move(memory);
    ++t.liveAllocated;
    return HGLOBAL{first};
}

FarPtr GlobalLock(HGLOBAL handle) {
    SelectorTable& t = table();
    if (t.lockFailCountdown != 0 && --t.lockFailCountdown == 0)
        return FarPtr{};
    Block* block = blockOfHandle(handle);
    if (block == nullptr)
        return FarPtr{};
    // Stops at 0xFFFF, since wrapping to 0 would make a locked block look unlocked.
    if (block->lockCount < 0xFFFF)
        ++block->lockCount;
    return FarPtr(block->firstSelector, 0);
}

bool GlobalUnlock(HGLOBAL handle) {
    Block* block = blockOfHandle(handle);
    if (block == nullptr)
        return false;
    // An unlock without a matching lock leaves the count at 0 and returns false, the same answer
    // as for a bad handle.
    if (block->lockCount > 0)
        --block->lockCount;
    return block->lockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    Block* block = blockOfHandle(handle);
    if (block == nullptr)
        return handle;
    SelectorTable& t = table();
    releaseSelectors(t, block->firstSelector, block->selectorCount);
    t.blocks.erase(block->firstSelector);
    --t.liveAllocated;
    return HGLOBAL{};
}

HGLOBAL GlobalHandle(uint16_t selector) {
    // Any selector of a huge block leads to its handle: for a block on 100 to 102, selector 102
    // gives 100.
    Block* block = blockOfSelector(selector);
    if (block == nullptr || block->mapped)
        return HGLOBAL{};
    return HGLOBAL{block->firstSelector};
}

uint32_t GlobalSize(HGLOBAL handle) {
    Block* block = blockOfHandle(handle);
    return block == nullptr ? 0 : block->size;
}

FarPtr mapHost(void* memory, uint32_t bytes) {
    if (memory == nullptr || bytes == 0)
        return FarPtr{};
    SelectorTable& t = table();
    const uint32_t count = selectorsFor(bytes);
    const uint16_t first = takeSelectors(t, count);
    if (first == 0)
        return FarPtr{};
    // `owned` is not set, so erasing the entry later leaves the host's memory alone.
    addBlock(t, first, count, static_cast<std::byte*>(memory), bytes).mapped = true;
    return FarPtr(first, 0);
}

void unmapHost(FarPtr mapped) {
    SelectorTable& t = table();
    auto found = t.blocks.find(mapped.selector());
    // Takes only the pointer mapHost returned, offset 0 in the first selector. A pointer into the
    // middle, or one to a global block, is ignored.
    if (mapped.offset() != 0 || found == t.blocks.end() || !found->second.mapped)
        return;
    releaseSelectors(t, found->second.firstSelector, found->second.selectorCount);
    t.blocks.erase(found);
}

bool exchangeBlockMemory(HGLOBAL handle, std::unique_ptr<std::byte[]>& memory, uint32_t bytes) {
    Block* block = blockOfHandle(handle);
    if (block == nullptr || !memory || bytes != block->size)
        return false;
    block->owned.swap(memory);
    // `base` must follow `owned`, as resolveFar reads only `base`; the old bytes now belong to the
    // caller.
    block->base = block->owned.get();
    return true;
}

// A negative count moves back through two's complement: 0065:0010 less 0x20 bytes is 0064:FFF0.
FarPtr advanceFar(FarPtr pointer, int32_t bytes) {
    // With a selector step of 1 the selector is simply the high half of a 32-bit address;
    // wrapping past 0xFFFFFFFF is meant (the result then faults when resolved).
    return FarPtr(uint32_t(pointer.raw + uint32_t(bytes)));
}

std::byte* resolveFar(FarPtr pointer, uint32_t bytes) {
    Block* block = pointer.isNull() ? nullptr : blockOfSelector(pointer.selector());
    if (block == nullptr)
        throw ProtectionFault(pointer, bytes);
    // The distance from byte 0 of the whole block: with first selector 0x64, the pointer 0066:0010
    // gives 2 * 65,536 + 16 = 131,088.
    const uint64_t start =
        uint64_t(pointer.selector() - block->firstSelector) * SEGMENT_BYTES + pointer.offset();
    // Summed in 64 bits, so a huge length cannot wrap round and pass. In a 10-byte block 2 bytes
    // at offset 8 pass and 3 fault; 0 bytes at offset 10 pass as well.
    if (start + bytes > block->size)
        throw ProtectionFault(pointer, bytes);
    return block->base + start;
}

// Every GlobalAlloc call counts, including those LoadResource makes for its copies.
void failNthAllocation(uint32_t n) {
    table().failCountdown = n;
}

void failNthLock(uint32_t n) {
    table().lockFailCountdown = n;
}

uint32_t liveBlockCount() {
    return table().liveAllocated;
}

} // namespace win16
