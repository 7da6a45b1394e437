// What may be written where, checked before a run.
#include "cli/output_checks.h"

#include "core/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

// Answers from the file system whether two names reach one existing file and whether an output can
// be written. sameFile compares the identities that fileIdentity takes from stat. outputProblem
// checks the folder as named, lets findWriteTarget find the file really written, then checks that
// file's folder and the permissions, and returns the first problem met.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

bool sameFile(const std::string& first, const std::string& second) {
    // A first name that stat cannot reach gives false, even against itself; without this test two
    // missing files would compare equal as two empty optionals.
    const std::optional<FileIdentity> a = fileIdentity(first);
    return a && a == fileIdentity(second);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "out.exr" gives ".", "/out.exr" gives "/" and "a/b.exr" gives "a"; the root has its own case
    // because substr(0, 0) would be empty.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// "" or why `folder` can hold no file.
std::string folderProblem(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return "folder " + folder + " does not exist";
        }
        if (errno == ENOTDIR) {
            return folder + " is not a folder";
        }
        return "folder " + folder + ": " + std::strerror(errno);
    }
    return S_ISDIR(info.st_mode) ? "" : folder + " is not a folder";
}

} // namespace

std::string outputProblem(const std::string& output) {
    if (std::string problem = folderProblem(folderOf(output)); !problem.empty()) {
        return output + ": " + problem;
    }
    const Expected<WriteTarget> found = findWriteTarget(output);
    if (!found) {
        return output + ": " + found.error().message; // "X: is a folder; nothing written"
    }
    const WriteTarget& target = *found;
    // A symlink may lead elsewhere: the file made and renamed is in its target's folder.
    const std::string folder = folderOf(target.path);
    if (std::string problem = folderProblem(folder); !problem.empty()) {
        return output + ": " + problem;
    }
    // A rename needs rights on the folder alone, so without this test a read-only file would be
    // replaced.
    if (target.exists && access(target.path.c_str(), W_OK) != 0) {
        return output + " is not writable";
    }
    // Making or renaming an entry takes both write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return output + ": folder " + folder + " is not writable";
    }
    return "";
}

} // namespace core
