// The run's ripple tables in global blocks: built for FilterState's mode, freed, and resolved
// to native spans for the mapping.
#pragma once

#include "engine/point_mapping.h"

#include <cstdint>

namespace zedova {

// Builds the tables of FilterState mode from amount, ridges, profileExtent and profileRadius.
// On a failed allocation resultCode is -108 and every table pointer of this build is null.
// Expects the three pointers null (after Prepare or freeRippleTables).
void buildRippleTables();

// Stops the mapping ahead, frees cosineTable, rippleTable and angleIndexTable where not null,
// then nulls all three.
void freeRippleTables();

// The tables as the mapping reads them for `mode`: a table that is null, that `mode` does not
// use, or that was built for another mode than `mode` is an empty span, so a mode without its
// tables maps every pixel to itself.
engine::RippleTables resolveRippleTables(int16_t mode);

} // namespace zedova
