// The maps of the tiles to come, made on threads of the module's own while the host samples
// the tiles before them.
#pragma once

#include "engine/point_mapping.h"
#include "protocol/host_records.h"
#include "win16/kernel/far_ptr.h"

namespace zedova {

// Starts mapping the tiles of the walk that begins at `firstTile`, in its order, when the
// platform offers threads beyond the caller's and the walk has more than one tile. The mode,
// the geometry and the mask are taken as they are now, from FilterState and the host record.
void startMappingAhead(const Rect16& selection, const Rect16& firstTile);

// Whether threads map ahead.
bool mappingAhead();

// Puts the map of `tile` (rows x columns entries) in the block at `buffer` once it is made: true.
// A whole block of one tile's size is given the map's memory (the platform moves it under the
// block's selectors), any other buffer is copied to. False when nothing maps ahead, or the run
// has left the walk, the mode or the mask it started from (the mapping ahead then stops and the
// caller maps the tile itself).
bool takeMappedTile(const Rect16& tile, win16::FarPtr buffer);

// Stops the threads and frees their maps; at Finish, on a cancel, before a new run.
void stopMappingAhead();

} // namespace zedova
