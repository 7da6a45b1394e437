// The filter's parameter record kept between runs in a six-byte file.
#pragma once

#include "canvas/host_records.h"

#include <string>

namespace canvas {

// $XDG_CONFIG_HOME/zedova/parameters, else ~/.config/zedova/parameters; "" without either.
std::string defaultParameterPath();

enum class StoredState { missing, loaded, damaged };

struct StoredParameters {
    StoredState state = StoredState::missing;
    ParameterRecord record{};
    std::string problem; // why a file counts as damaged
};

// Six bytes: amount, ridges, mode, each int16 little-endian. A file of another size or with a
// value outside its range (-100..100, 1..20, 0..2) is damaged.
StoredParameters loadParameters(const std::string& path);

// Writes the record atomically, making the folder when needed. Returns "" or the error.
std::string saveParameters(const std::string& path, const ParameterRecord& record);

bool parametersInRange(const ParameterRecord& record);

} // namespace canvas
