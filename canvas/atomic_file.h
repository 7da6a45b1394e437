// Writing a file under a temporary name in its folder and renaming it into place when complete.
#pragma once

#include <functional>
#include <string>

namespace canvas {

// Calls `write` with the path of a new temporary file beside the target and renames it over
// the target when `write` returns ""; removes it otherwise, or when a cancel signal comes
// (cancel_signals.h). The target is `path`, or the file a symlink there leads to; an existing
// target keeps its permission bits (and its owner and group where the process may give them)
// and must be a regular file (a device, FIFO, folder or
// socket is refused untouched). The temporary name is short and fixed in length, so any name
// the folder can hold can be written. With `durable`, the data reaches the disk before the
// rename. Returns "" or the error, without the path.
//
// For tests: ZEDOVA_TEST_STOP_IN_WRITE=created (or =written) stops the process (SIGSTOP) once
// the temporary file exists (or is complete), so that a test can signal it at that moment.
std::string writeThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write,
                                  bool durable = false);

// The file a write to `path` lands in: `path` itself, or where its symlinks lead. Sets `exists`
// and, when it exists, `mode`. Returns "" or why nothing may be written there.
// What a file of `mode` is when it is not a regular one: "is a folder", "is a device, not a
// regular file" ...
std::string notRegularText(unsigned mode);

// The file a write to `path` lands in: `path` itself, or where its symlinks lead.
struct WriteTarget {
    std::string path;
    bool exists = false;
    unsigned mode = 0; // of an existing file: its permission bits, owner and group
    unsigned owner = 0;
    unsigned group = 0;
};

// Returns "" or why nothing may be written there.
std::string findWriteTarget(const std::string& path, WriteTarget& target);

} // namespace canvas
