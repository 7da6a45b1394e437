// The filter's parameter record kept between runs in a six-byte file.
#pragma once

#include "core/expected.h"

#include "core/host_records.h"

#include <string>

namespace core {

// $XDG_STATE_HOME/zedova/parameters, else ~/.local/state/zedova/parameters; "" without either.
std::string defaultParameterPath();
// Where earlier versions kept them: $XDG_CONFIG_HOME/zedova/parameters, else ~/.config/...
std::string formerParameterPath();

// unreadable: there but not to be read (no permission, a folder, a device, a FIFO).
enum class StoredState { missing, loaded, unreadable, damaged };

struct StoredParameters {
    StoredState state = StoredState::missing;
    ParameterRecord record{};
    std::string problem; // why a file is unreadable or counts as damaged
};

// Six bytes: amount, ridges, mode, each int16 little-endian. A file of another size or with a
// value outside its range (-100..100, 1..20, 0..2) is damaged. Anything but a regular file is
// unreadable and not opened for reading long enough to wait (a FIFO with no writer).
StoredParameters loadParameters(const std::string& path);

// Writes the record atomically, making the folder when needed; an io error says why not.
Expected<void> saveParameters(const std::string& path, const ParameterRecord& record);

bool parametersInRange(const ParameterRecord& record);

} // namespace core
