// Maps FilterState and the service blocks into selectors and hands out far addresses in them.
#include "protocol/data_segment.h"

#include "protocol/filter_state.h"
#include "protocol/host_services.h"
#include "win16/kernel/memory.h"

#include <cassert>
#include <cstddef>

namespace zedova {

namespace {

// Gives the host far pointers into two native objects, filterState and serviceBlocks.
// mapDataSegment must run before farAddressOf, which finds the region holding an object and adds
// its offset to the mapped pointer.
struct Region {
    const std::byte* begin;
    uint32_t bytes;
    win16::FarPtr mapped;
};

Region regions[] = {
    {reinterpret_cast<const std::byte*>(&filterState), sizeof(FilterState), {}},
    {reinterpret_cast<const std::byte*>(&serviceBlocks), sizeof(ServiceBlocks), {}},
};

} // namespace

bool mapDataSegment() {
    for (Region& region : regions) {
        // A repeated call keeps the existing mapping, so far addresses already handed out stay
        // valid.
        if (region.mapped)
            continue;
        region.mapped = win16::mapHost(const_cast<std::byte*>(region.begin), region.bytes);
        if (!region.mapped) {
            // All or nothing: a failure on the second region also releases the first.
            unmapDataSegment();
            return false;
        }
    }
    return true;
}

void unmapDataSegment() {
    for (Region& region : regions) {
        if (region.mapped)
            win16::unmapHost(region.mapped);
        // Clearing the pointer lets a later call skip this region or map it anew.
        region.mapped = {};
    }
}

win16::FarPtr farAddressOf(const void* object, uint32_t bytes) {
    const auto* start = static_cast<const std::byte*>(object);
    for (const Region& region : regions) {
        // The whole object must fit: in a 16-byte region, 4 bytes at offset 12 pass and at offset
        // 13 fail.
        if (start >= region.begin && start + bytes <= region.begin + region.bytes) {
            assert(region.mapped && "the data segment is mapped while the module is loaded");
            return win16::advanceFar(region.mapped, int32_t(start - region.begin));
        }
    }
    assert(false && "far addresses exist only for the module's data segment");
    return {};
}

} // namespace zedova
