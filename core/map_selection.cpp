// The module's source-coordinate map of a selection, run with no pixels.
#include "core/image_filter.h"

#include "core/deep_resample.h"
#include "core/image.h"
#include "core/opaque_tiles.h"
#include "core/services.h"
#include "core/tile_workers.h"

#include "win16/kernel/memory.h"
#include "win16/kernel/processor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace core {

// Runs the module over a selection for its coordinate map alone, with no source or destination set
// in the buffers. The resample hook stands where pixels would be sampled: it checks each tile's
// map and passes it to the sink with the tile's rectangle. The second overload supplies a sink
// that gathers the tiles into one map of the whole selection. A positive moduleThreads overrides
// the run's own thread count.
Expected<ImageRunOutcome> mapSelection(const LoadedModule& module, const ValidatedRun& run,
                                       const RunHooks& hooks, const MapSink& sink,
                                       int moduleThreads) {
    ImageRunOutcome outcome;
    const int32_t width = run.width(), height = run.height();
    win16::setProcessorThreads(moduleThreads > 0 ? moduleThreads : threadCount(run.threads()));
    FilterBuffers buffers;
    buffers.planes = 1;
    buffers.colourMode = COLOUR_MODE_GREY;
    buffers.mask = run.mask();
    buffers.maskStride = size_t(width);
    buffers.maskBytes = size_t(width) * size_t(height);
    buffers.selection = run.selection();

    FilterHooks filterHooks;
    filterHooks.adjust = [&run](ParameterRecord& record) { run.adjust(record); };
    filterHooks.cancelled = hooks.cancelled;
    filterHooks.progress = hooks.progress;
    // Hands each tile's map on where its pixels lie in the selection.
    filterHooks.resample = [&](const ResampleRequest& request, const Delivery& delivery) {
        const Rect16& tile = delivery.tile;
        int32_t rows = request.rows, columns = request.columns;
        // The sink gets only the tile and a pointer, so it takes the row length from the tile; a
        // map of another size would be read out of step.
        if (rows != tile.bottom - tile.top || columns != tile.right - tile.left) {
            throw std::runtime_error(module.name + " resampled a map that is not its tile's size");
        }
        const std::byte* entries = win16::resolveFar(
            FarPtr(request.map), uint32_t(rows) * uint32_t(columns) * uint32_t(sizeof(MapEntry)));
        sink(tile, reinterpret_cast<const MapEntry*>(entries));
    };
    Expected<void> ran = runIntoModule(module.name, [&] {
        outcome.filter = runFilter(module.entry, buffers, run.stored(), filterHooks);
    });
    if (!ran) {
        return ran.error();
    }
    return outcome;
}

Expected<ImageRunOutcome> mapSelection(const LoadedModule& module, const ValidatedRun& run,
                                       const RunHooks& hooks, std::vector<MapEntry>& map) {
    const size_t width = size_t(run.width());
    // Clears what an earlier run left, so an entry no tile covers stays value-initialised. After a
    // failed run the map may be partly filled.
    map.assign(width * size_t(run.height()), MapEntry{});
    return mapSelection(module, run, hooks, [&](const Rect16& tile, const MapEntry* entries) {
        const size_t columns = size_t(tile.right - tile.left);
        for (int32_t row = 0; row < tile.bottom - tile.top; ++row) {
            // Tile rows are packed, the selection's are `width` apart: with width 100, a tile at
            // top 20, left 30 puts its row 2 at 22 * 100 + 30 = 2230.
            std::memcpy(&map[size_t(tile.top + row) * width + size_t(tile.left)],
                        entries + size_t(row) * columns, columns * sizeof(MapEntry));
        }
    });
}

} // namespace core
