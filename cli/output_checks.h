// What may be written where, said before a run reads its input: an output that is a folder, in a
// folder that is missing or not writable, or that is one of the run's own inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace core {

// The device and inode an existing file is reached by, following symlinks.
using FileIdentity = std::pair<uint64_t, uint64_t>;
std::optional<FileIdentity> fileIdentity(const std::string& path);

// True when both names reach one existing file: the same path, a symlink to it, or a hard link
// (the same inode on the same device).
bool sameFile(const std::string& first, const std::string& second);

// "" or the line saying why nothing can be written at `output`: "X: is a folder; nothing
// written", "X: folder D does not exist", "X: D is not a folder", "X is not writable", "X: folder
// D is not writable" (a new file is made there and renamed over X). Symlinks are followed to the
// file they lead to.
std::string outputProblem(const std::string& output);

} // namespace core
