// The module's map of a tile, taken or copied for a worker thread to read.
#include "core/map_copy.h"

#include "win16/kernel/memory.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

namespace {

// A copy of `entries` of the module's map in `copy`, for a worker thread to read. The copy's
// memory was last read by another worker, so ordinary stores would first fetch every line back
// from that core, on this thread, the module's, which is the run's critical path; streaming
// stores write past the caches (bench/README.md has the figures). On some AMD processors glibc's
// `rep movs` is also slow when the source and the destination lie 1 to 31 bytes apart modulo
// 64; the loop below has no such case.
const MapEntry* copyMap(MapCopy& copy, const MapEntry* from, size_t entries) {
    const size_t size = entries * sizeof(MapEntry);
    if (copy.capacity < size + 16) {
        // Not zeroed first: the copy overwrites it all.
        copy.bytes = std::make_unique_for_overwrite<uint8_t[]>(size + 16);
        copy.capacity = size + 16;
    }
    uint8_t* to = copy.bytes.get() + (-reinterpret_cast<uintptr_t>(copy.bytes.get()) & 15);
    size_t done = 0;
#if defined(__SSE2__)
    const auto* in = reinterpret_cast<const __m128i*>(from);
    auto* out = reinterpret_cast<__m128i*>(to);
    for (size_t i = 0; i + 4 <= size / 16; i += 4, done += 64) {
        const __m128i a = _mm_loadu_si128(in + i), b = _mm_loadu_si128(in + i + 1);
        const __m128i c = _mm_loadu_si128(in + i + 2), d = _mm_loadu_si128(in + i + 3);
        _mm_stream_si128(out + i, a);
        _mm_stream_si128(out + i + 1, b);
        _mm_stream_si128(out + i + 2, c);
        _mm_stream_si128(out + i + 3, d);
    }
    _mm_sfence(); // streamed stores are weakly ordered: all of them before the job is queued
#endif
    std::memcpy(to + done, reinterpret_cast<const uint8_t*>(from) + done, size - done);
    return reinterpret_cast<const MapEntry*>(to);
}

} // namespace

// The module's map at `pointer` for a worker to read: when it is a whole block of the module's,
// the block is given a buffer of its size and the map's memory goes to `copy`, without a copy
// (the module maps the next tile into the buffer it gets and reads no map back after service
// 16); else a copy. The copies, on the module's thread, the run's critical path, moved as many
// bytes as the map again and were read back from memory on the worker's core.
const MapEntry* takeMap(MapCopy& copy, FarPtr pointer, const MapEntry* map, size_t entries) {
    const win16::HGLOBAL block = win16::GlobalHandle(pointer.selector());
    const uint32_t bytes = win16::GlobalSize(block);
    if (pointer.offset() == 0 && bytes >= entries * sizeof(MapEntry)) {
        if (!copy.taken || copy.takenBytes != bytes) {
            copy.taken.reset(new std::byte[bytes]);
            copy.takenBytes = bytes;
        }
        if (win16::exchangeBlockMemory(block, copy.taken, bytes)) {
            return reinterpret_cast<const MapEntry*>(copy.taken.get());
        }
    }
    return copyMap(copy, map, entries);
}

} // namespace core
