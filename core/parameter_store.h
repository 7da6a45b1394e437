// The filter's parameter record kept between runs in a six-byte file.
#pragma once

#include "core/expected.h"

#include "core/host_records.h"

#include <optional>
#include <string>

namespace core {

// $XDG_STATE_HOME/zedova/parameters, else ~/.local/state/zedova/parameters; "" without either.
std::string defaultParameterPath();
// Where earlier versions kept them: $XDG_CONFIG_HOME/zedova/parameters, else ~/.config/...
std::string formerParameterPath();

// Six bytes: amount, ridges, mode, each int16 little-endian. The record, or none when there is
// no file; an io error (with errno; EISDIR for a folder) for a file there but not to be read
// (no permission, a folder, a device, a FIFO: anything but a regular file, which is not opened
// for reading long enough to wait for a writer); a damaged error for a file of another size or
// with a value outside its range (-100..100, 1..20, 0..2).
Expected<std::optional<ParameterRecord>> loadParameters(const std::string& path);

// Writes the record atomically, making the folder when needed; an io error says why not.
Expected<void> saveParameters(const std::string& path, const ParameterRecord& record);

bool parametersInRange(const ParameterRecord& record);

} // namespace core
