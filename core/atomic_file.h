// Writing a file under a temporary name in its folder and renaming it into place when complete.
#pragma once

#include "core/expected.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

namespace core {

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

// The target, or an io error saying why nothing may be written there (with errno where a call
// failed; EISDIR for a folder).
Expected<WriteTarget> findWriteTarget(const std::string& path);

// A temporary file's name template for mkstemps: `folder` + `prefix` + this process's id in
// 7 digits + "-XXXXXX" + `suffix`, e.g. "out/.zedova-0012345-XXXXXX". The id lets a later run
// tell the leftovers of a killed process (SIGKILL cannot be caught) from a live one's files.
std::string temporaryTemplate(const std::string& folder, const char* prefix,
                              const char* suffix = "");

// Removes from `folder` the files named as temporaryTemplate(folder, prefix, suffix) names them
// (one of `suffixes`) whose process is gone (kill(pid, 0) fails with ESRCH), of other processes
// than this one, when each is a regular file (not a link) owned by this user. Anything else is
// left as it is; a folder that cannot be read is left too.
void removeStaleTemporaries(const std::string& folder, const char* prefix,
                            std::initializer_list<const char*> suffixes = {""});

// The prefix of the temporaries beside a target.
constexpr const char* TEMPORARY_PREFIX = ".zedova-";

// A new temporary file beside a target, renamed over it by commit() and removed otherwise, or
// when a cancel signal comes (cancel_signals.h). The target is `path`, or the file a symlink
// there leads to; an existing target keeps its permission bits (and its owner and group where
// the process may give them) and must be a regular file (a device, FIFO, folder or socket is
// refused untouched). The temporary name is short and fixed in length, so any name the folder
// can hold can be written; making it first removes the stale temporaries a killed run left in
// that folder. Each call returns its error without the path: io (with errno where there is one),
// or cancelled when a cancel signal came before the rename.
//
// create() and commit() belong on the thread that takes the cancel signals; write() may run on
// any thread that blocks them.
//
// For tests: ZEDOVA_TEST_STOP_AT=created (=written, =renamed) stops the process (SIGSTOP) once
// the temporary file exists (is complete, has replaced the target), so that a test can signal it
// at that moment (test_stops.h).
class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // What writes into the temporary file at the path it is given.
    using Writer = std::function<Expected<void>(const std::string&)>;

    Expected<void> create(const std::string& path);
    // Calls `writer` with the temporary file's path; with `durable`, the data then reaches the
    // disk. A full disk or a file-size limit is named as such (an io error with its errno).
    Expected<void> write(const Writer& writer, bool durable = false) const;
    Expected<void> commit();

  private:
    WriteTarget target;
    std::string temporary; // "" once renamed
};

// Opens the temporary file at `path` to write it from its start, never making one: a cancel
// signal handled on another thread may just have removed it, and a file made again would be
// left behind. A descriptor (read and write, closed on exec), or -1 with errno set.
int openTemporaryForWriting(const std::string& path);
// The same as a stdio stream ("wb"), or nullptr with errno set.
FILE* openTemporaryStream(const std::string& path);

// A TemporaryFile created, written by `write` and committed when it succeeds.
Expected<void> writeThroughTemporary(const std::string& path, const TemporaryFile::Writer& write,
                                     bool durable = false);

} // namespace core
