// Reading the input script that answers a dialog headless.
#pragma once

#include "core/expected.h"
#include "win16/user/script.h"

#include <string>

namespace core {

// Reads and parses `path`. Its errors start with the path: io when the file cannot be read (or
// is not a regular one), a value error when it is too long or its text is no script.
Expected<win16::Script> loadScriptFile(const std::string& path);

} // namespace core
