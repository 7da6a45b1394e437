// The maps of the tiles to come, made on threads of the module's own while the host samples
// the tiles before them.
#pragma once

#include "engine/point_mapping.h"
#include "host/host_records.h"

namespace zedova {

// Starts mapping the tiles of the walk that begins at `firstTile`, in its order, when the
// platform offers threads beyond the caller's and the walk has more than one tile. The mode,
// the geometry and the mask are taken as they are now, from FilterState and the host record.
// `destination` is where takeMappedTile will copy the maps to (its address sets the slots').
void startMappingAhead(const Rect16& selection, const Rect16& firstTile, const void* destination);

// Whether threads map ahead.
bool mappingAhead();

// Copies the map of `tile` to `out` (rows x columns entries) once it is made: true. False when
// nothing maps ahead, or the run has left the walk, the mode or the mask it started from (the
// mapping ahead then stops and the caller maps the tile itself).
bool takeMappedTile(const Rect16& tile, engine::CoordinateEntry* out);

// Stops the threads and frees their maps; at Finish, on a cancel, before a new run.
void stopMappingAhead();

} // namespace zedova
