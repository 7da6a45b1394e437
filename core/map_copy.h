// The module's map of a tile, taken for a worker thread to read.
#pragma once

#include "core/host_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace core {

struct MapCopy {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    std::unique_ptr<std::byte[]> taken; // a whole block's memory, taken from the module
    uint32_t takenBytes = 0;
};

// The module's map at `pointer` for a worker to read: when it is a whole block of the module's,
// the block is given a buffer of its size and the map's memory goes to `copy`, without a copy
// (the module maps the next tile into the buffer it gets and reads no map back after service
// 16); else a copy. The copies, on the module's thread, the run's critical path, moved as many
// bytes as the map again and were read back from memory on the worker's core.
const MapEntry* takeMap(MapCopy& copy, FarPtr pointer, const MapEntry* map, size_t entries);

} // namespace core
