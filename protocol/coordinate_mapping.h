// A tile's source coordinates from the host's side: one row into the CoordinateMap, then one
// resample request per plane.
#pragma once

#include "engine/point_mapping.h"
#include "win16/kernel/far_ptr.h"

#include <cstdint>

namespace zedova {

// The mask is in use when the host can deliver it and the selection does not float.
bool maskInUse();

// The selection's geometry from FilterState, as the per-point formula takes it.
engine::MappingGeometry mappingGeometry();

// Writes `columns` CoordinateMap entries at `out` for selection row `row`, columns
// firstColumn onwards, in the mode of the ParameterRecord and with the mask when in use.
void mapRow(int32_t row, int32_t firstColumn, int32_t columns, win16::FarPtr out);

// One service-16 request per plane through coordinateBuffer, for a tile of rows x columns.
void resampleTile(int32_t rows, int32_t columns);

} // namespace zedova
