// The module's runs on pixels the Python extension holds, one run at a time in the process:
// the request checked by the host core, each failure a typed error for the extension to raise.
#pragma once

#include "core/expected.h"
#include "core/host_records.h"
#include "core/module_listing.h"
#include "core/run_request.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedova_python {

// An interleaved image of `planes` planes, 1 or 2 bytes a sample, rows packed.
struct ArrayImage {
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    int16_t bytesPerSample = 1;
    bool cmyk = false; // four or five planes are CMYK (and alpha), not RGBA
    uint8_t* pixels = nullptr;
};

// Filters `source` into `dest` (same geometry, memory of its own) through the module at
// `modulePath` as `request` asks. Pixels outside the rectangle come from the source.
// `cancelled` is the module's cancel query, asked on the calling thread.
core::Expected<void> filterArray(const std::string& modulePath, const core::RunRequest& request,
                                 const ArrayImage& source, const ArrayImage& dest,
                                 const std::function<bool()>& cancelled);

// Where a map goes: `data` holds height x width x 2 values, x then y, as int32 [16.16], or
// as float32 pixels when `floats`.
struct MapOutput {
    void* data = nullptr;
    bool floats = false;
};

// The map of a `width` x `height` selection into `out`.
core::Expected<void> mapArray(const std::string& modulePath, const core::RunRequest& request,
                              int64_t width, int64_t height, const std::function<bool()>& cancelled,
                              const MapOutput& out);

core::Expected<core::ModuleListing> listModule(const std::string& modulePath);

} // namespace zedova_python
