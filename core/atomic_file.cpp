// Writing a file under a temporary name in its folder and renaming it into place when complete.
#include "core/atomic_file.h"

#include "core/test_stops.h"

#include "core/cancel_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace core {

namespace {

// As the kernel's own bound on symlinks followed in one lookup.
constexpr int MOST_LINKS = 40;

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Write failures that say more than the codec's own words for them.
bool storageFailure(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO;
}

constexpr size_t PID_DIGITS = 7;        // pid_max is at most 2^22 = 4194304
constexpr size_t UNIQUE_CHARACTERS = 6; // mkstemp's XXXXXX: letters and digits

bool allOf(std::string_view text, bool (*test)(char)) {
    for (char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The process id in `name` when it is prefix + 7 digits + '-' + 6 letters or digits + a suffix
// of `suffixes`; else 0.
pid_t temporaryOwner(std::string_view name, std::string_view prefix,
                     std::initializer_list<const char*> suffixes) {
    const size_t length = prefix.size() + PID_DIGITS + 1 + UNIQUE_CHARACTERS;
    if (name.size() < length || !name.starts_with(prefix)) {
        return 0;
    }
    const std::string_view digits = name.substr(prefix.size(), PID_DIGITS);
    const std::string_view unique = name.substr(prefix.size() + PID_DIGITS + 1, UNIQUE_CHARACTERS);
    if (name[prefix.size() + PID_DIGITS] != '-' || !allOf(digits, isDigit) ||
        !allOf(unique, isLetterOrDigit)) {
        return 0;
    }
    const std::string_view suffix = name.substr(length);
    bool known = false;
    for (const char* allowed : suffixes) {
        known = known || suffix == allowed;
    }
    pid_t pid = 0;
    for (char digit : digits) {
        pid = pid * 10 + (digit - '0');
    }
    return known ? pid : 0;
}

} // namespace

std::string temporaryTemplate(const std::string& folder, const char* prefix, const char* suffix) {
    char pid[PID_DIGITS + 1];
    std::snprintf(pid, sizeof pid, "%07u", unsigned(getpid()) % 10000000u);
    return folder + prefix + pid + "-XXXXXX" + suffix;
}

void removeStaleTemporaries(const std::string& folder, const char* prefix,
                            std::initializer_list<const char*> suffixes) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const int at = dirfd(listing);
    const pid_t self = getpid();
    while (const dirent* entry = readdir(listing)) {
        const pid_t owner = temporaryOwner(entry->d_name, prefix, suffixes);
        if (owner <= 0 || owner == self || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat info {};
        if (fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid()) {
            unlinkat(at, entry->d_name, 0);
        }
    }
    closedir(listing);
}

std::string notRegularText(unsigned mode) {
    if (S_ISDIR(mode)) {
        return "is a folder";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a regular file";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a regular file";
    }
    return "is not a regular file";
}

Expected<WriteTarget> findWriteTarget(const std::string& path) {
    WriteTarget target{path};
    for (int links = 0; links <= MOST_LINKS; ++links) {
        struct stat info {};
        if (lstat(target.path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return target; // a new file; a missing folder shows when the temporary is made
            }
            return ioError(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) {
                return ioError(S_ISDIR(info.st_mode) ? EISDIR : 0,
                               notRegularText(info.st_mode) + "; nothing written");
            }
            target.exists = true;
            target.mode = unsigned(info.st_mode & 07777);
            target.owner = unsigned(info.st_uid);
            target.group = unsigned(info.st_gid);
            return target;
        }
        std::vector<char> destination(size_t(info.st_size > 0 ? info.st_size : 255) + 2);
        ssize_t length = readlink(target.path.c_str(), destination.data(), destination.size() - 1);
        if (length < 0) {
            return ioError(errno);
        }
        std::string next(destination.data(), size_t(length));
        target.path = next[0] == '/' ? next : folderOf(target.path) + next;
    }
    return ioError(ELOOP);
}

Expected<void> TemporaryFile::create(const std::string& path) {
    Expected<WriteTarget> found = findWriteTarget(path);
    if (!found) {
        return found.error();
    }
    target = std::move(*found);
    // A fixed short name: a target name as long as the folder allows still fits.
    const std::string folder = folderOf(target.path);
    removeStaleTemporaries(folder, TEMPORARY_PREFIX);
    std::string name = temporaryTemplate(folder, TEMPORARY_PREFIX);
    int descriptor;
    {
        HeldCancelSignals held;
        descriptor = mkstemp(name.data());
        if (descriptor < 0) {
            return ioError(errno);
        }
        registerTemporary(name.c_str());
        temporary = name;
    }
    stopForTest("created");
    unsigned mode = target.mode;
    if (target.exists) {
        // Only a privileged process can give the file away; others keep it as their own.
        if (target.owner != unsigned(geteuid()) || target.group != unsigned(getegid())) {
            int ignored = fchown(descriptor, uid_t(target.owner), gid_t(target.group));
            (void)ignored;
        }
    } else {
        // mkstemp makes the file private; a new file gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode_t(mode));
    close(descriptor);
    return {};
}

Expected<void> TemporaryFile::write(const Writer& writer, bool durable) const {
    errno = 0;
    Expected<void> written = writer(temporary);
    if (!written && storageFailure(errno)) {
        return ioError(errno);
    }
    if (written && durable) {
        int synced = open(temporary.c_str(), O_RDONLY);
        if (synced < 0 || fsync(synced) != 0) {
            written = ioError(errno);
        }
        if (synced >= 0) {
            close(synced);
        }
    }
    return written;
}

Expected<void> TemporaryFile::commit() {
    stopForTest("written");
    HeldCancelSignals held;
    if (held.pending()) {
        // The handler removes the file as the hold ends, and exits.
        return makeError(ErrorKind::cancelled, "cancelled");
    }
    if (std::rename(temporary.c_str(), target.path.c_str()) != 0) {
        return ioError(errno); // removed with this object
    }
    forgetTemporary();
    noteOutputWritten();
    temporary.clear();
    stopForTest("renamed");
    return {};
}

TemporaryFile::~TemporaryFile() {
    if (!temporary.empty()) {
        HeldCancelSignals held;
        unlink(temporary.c_str());
        forgetTemporary();
    }
}

int openTemporaryForWriting(const std::string& path) {
    // Truncated only when it holds something: ext4 takes a file truncated to nothing (O_TRUNC
    // on an empty one included) for one rewritten in place, and writes all of it out when it is
    // closed, a synchronous flush of the whole image in close().
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status;
    if (descriptor >= 0 && (fstat(descriptor, &status) != 0 ||
                            (status.st_size > 0 && ftruncate(descriptor, 0) != 0))) {
        const int why = errno;
        close(descriptor);
        errno = why;
        return -1;
    }
    return descriptor;
}

FILE* openTemporaryStream(const std::string& path) {
    const int descriptor = openTemporaryForWriting(path);
    FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (!file && descriptor >= 0) {
        const int why = errno;
        close(descriptor);
        errno = why;
    }
    return file;
}

Expected<void> writeThroughTemporary(const std::string& path, const TemporaryFile::Writer& write,
                                     bool durable) {
    TemporaryFile file;
    if (Expected<void> created = file.create(path); !created) {
        return created;
    }
    if (Expected<void> written = file.write(write, durable); !written) {
        return written;
    }
    return file.commit();
}

} // namespace core
