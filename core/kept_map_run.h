// Runs of the module over one frame after another (a video's frames, a batch of images of one
// size) that keep the module's coordinate map while it stays the same.
//
// The map depends only on the values (mode, amount, ridges), the selection's size, its mask and
// the walk of tiles over it, never on the pixels. The module's Start builds its ripple tables
// from the values and the selection's size alone (protocol/filter_passes.cpp startFilter,
// protocol/ripple_tables.cpp); each Continue maps its tile row by row from those tables, the
// selection's geometry (its size, centre and side ratios) and the mask's row
// (protocol/coordinate_mapping.cpp mapRow, engine::mapPoints; the threads mapping ahead take the
// same inputs), and hands the source and destination to service 16 without reading them; the
// walk of tiles follows the selection's size. So while the values, the interpolation, the
// image's size, the selection and the mask's bytes stay those of the run before, a frame is
// sampled through the kept map on the run's threads and the module does not run; any change
// runs it again and keeps its new map. Each frame's bytes are filterPixels' for that frame.
#pragma once

#include "core/expected.h"
#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/run_request.h"

#include <memory>
#include <optional>

namespace core {

class KeptMapRun {
  public:
    KeptMapRun();
    ~KeptMapRun();
    KeptMapRun(const KeptMapRun&) = delete;
    KeptMapRun& operator=(const KeptMapRun&) = delete;

    // Filters `source` into `dest` as filterPixels does (the same contract and bytes): through
    // the kept map when it is `run`'s, else by a run of the module, whose map is then kept. A run
    // that shows the dialog or draws (`hooks.showDialog`, `hooks.display`) is filterPixels' own,
    // and forgets the map. `hooks.finishedRows` hears of the rows only once the frame is done.
    Expected<ImageRunOutcome> filter(const LoadedModule& module, const PixelView& source,
                                     const PixelView& dest, const ValidatedRun& run,
                                     const RunHooks& hooks = {});

    // The same through the kept map alone, when it is `run`'s and `module`'s: the module is not
    // called and the platform not claimed, so this may go on beside another instance's run of
    // the module. None when the map is not kept for this run (filter() then makes it).
    std::optional<Expected<ImageRunOutcome>>
    filterKept(const LoadedModule& module, const PixelView& source, const PixelView& dest,
               const ValidatedRun& run, const RunHooks& hooks = {});

    // Drops the kept map and the threads kept for sampling.
    void forget();

  private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace core
