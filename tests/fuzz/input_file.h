// The fuzz input as a file for readers that take a path: a memory file reached by /proc/self/fd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zedova::fuzz {

// One memory file for the whole process, rewritten with each input. Returns its path.
std::string inputAsFile(const uint8_t* data, size_t size);

} // namespace zedova::fuzz
