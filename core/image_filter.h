// Filtering pixels held in memory through the module: the run each host makes of an image (the
// command line, the editor plug-in, the Python extension), files and windows aside.
#pragma once

#include "core/expected.h"
#include "core/filter_run.h"
#include "core/finished_rows.h"
#include "core/host_records.h"
#include "core/image.h"
#include "core/module_loader.h"
#include "core/run_request.h"
#include "core/source_rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace core {

// Interleaved planes of 8 bits, or 16 (native uint16), in memory the caller owns; alpha, when
// present, is the last plane and is not premultiplied.
struct PixelView {
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    int16_t colourMode = COLOUR_MODE_RGB; // COLOUR_MODE_GREY, _RGB or _CMYK
    bool hasAlpha = false;
    int16_t bytesPerSample = 1; // 1 or 2
    uint8_t* pixels = nullptr;
    size_t stride = 0; // [bytes] from one row to the next

    size_t byteCount() const { return stride * size_t(height); }
};

// The pixels of an image in memory, as a run takes them.
PixelView viewOf(const Image& image);

// How a run reports back and what it may call besides the request itself.
struct RunHooks {
    int threadsBeside = 0; // of the request's threads, the caller's own, busy while the run goes
                           // on (an encoder)
    std::function<bool()> cancelled;
    std::function<void(int32_t, int32_t)> progress; // done, total
    // Told, from any thread, how far from the top `dest` is final while the run goes on; a run
    // that ends with an error or a result other than OK leaves the rest to the caller.
    FinishedRows* finishedRows = nullptr;
    // A source whose rows are still arriving (source_rows.h): each tile waits for the rows it
    // reads, or the run waits for them all where more than the tiles read the source. The run
    // abandons the wait when it breaks off; the source's failure is the run's error. Its alpha
    // plane cannot be the mask (validate() makes the mask of the pixels there are then).
    SourceRows* sourceRows = nullptr;
    // The parameters dialog in the first Continue: its owner window and service 19.
    bool showDialog = false;
    uint16_t mainWindow = 0;
    std::function<void(FarPtr)> display;
};

struct ImageRunOutcome {
    FilterOutcome filter;       // the module's result and the record it left
    double resampleSeconds = 0; // of filter.continueSeconds, in service 16
    double seconds = 0;         // the whole run: start, tiles, finish, the last tiles' sampling
};

// Filters `source` into `dest`, which has the same geometry and stride in memory of its own,
// as `run` (validated for `source`'s geometry) asks. Pixels outside the selection are copied
// from the source; so is an alpha plane used as the mask. `dest` is complete only when the
// outcome is no error and the module's result is OK (moduleResult). The module sees 8-bit
// planes (the high bytes of 16-bit ones). Each tile the module asks for is sampled on worker
// threads while the module maps the next: an 8-bit image without alpha (or with alpha as the
// mask) as service 16 samples a plane, the others at their real depth with colour weighted by
// alpha (deep_resample.h), through the same map and so at the same positions. The bytes are
// the same whatever the number of threads. An error is a run that broke off: a fault of the
// module's, a bad tile, memory running out, or views that are not the validated geometry.
Expected<ImageRunOutcome> filterPixels(const LoadedModule& module, const PixelView& source,
                                       const PixelView& dest, const ValidatedRun& run,
                                       const RunHooks& hooks = {});

// The module's source-coordinate map of the selection `run` was validated for (validateMap),
// run with no pixels: `map` gets width x height entries, row-major, in the selection frame
// [16.16]. Only `cancelled` and `progress` of `hooks` are used.
Expected<ImageRunOutcome> mapSelection(const LoadedModule& module, const ValidatedRun& run,
                                       const RunHooks& hooks, std::vector<MapEntry>& map);

// The same map a tile at a time, as the module hands it on: `entries` are the tile's rows x
// columns of the selection's rectangle `tile`, row-major, valid only during the call (on the
// module's thread). The module maps on `moduleThreads` (0: the run's threads).
using MapSink = std::function<void(const Rect16& tile, const MapEntry* entries)>;
Expected<ImageRunOutcome> mapSelection(const LoadedModule& module, const ValidatedRun& run,
                                       const RunHooks& hooks, const MapSink& sink,
                                       int moduleThreads = 0);

// The module's result as an error: none for RESULT_OK; cancelled, out of memory, or a fault
// for any other ("ZIZODAD7 ended with result -30100").
Expected<void> moduleResult(const std::string& moduleName, int16_t result);

// The message for a module result other than RESULT_OK, e.g. "ZIZODAD7 ran out of memory".
std::string resultText(const std::string& moduleName, int16_t result);

} // namespace core
