// The 8-bit view of an image that the module maps, made before a run.
#pragma once

#include "core/image.h"
#include "core/image_filter.h"
#include "core/tile_workers.h"

namespace core {

// What the module sees of the image: 8-bit planes. For an image sampled deep, the high bytes
// of its 16-bit planes (or its own 8-bit ones) and a destination that is never written.
struct ModuleView {
    PixelBuffer sourceBytes; // the high bytes of 16-bit planes; empty for 8 bits
    PixelBuffer destBytes;   // service 16's destination of a deep image, never written
    PixelView source;
    PixelView dest;
};

// The high bytes are made on the workers, a band of rows a job, before the run starts.
void makeModuleView(const PixelView& source, const PixelView& dest, bool deep, TileWorkers& workers,
                    ModuleView& view);

} // namespace core
