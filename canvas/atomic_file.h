// Writing a file under a temporary name in its folder and renaming it into place when complete.
#pragma once

#include <functional>
#include <string>

namespace canvas {

// Calls `write` with the temporary path; renames it over `path` when `write` returns "",
// removes it otherwise. With `durable`, the data reaches the disk before the rename.
// Returns "" or the error.
std::string writeThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write,
                                  bool durable = false);

} // namespace canvas
