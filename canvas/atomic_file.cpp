// Writing a file under a temporary name in its folder and renaming it into place when complete.
#include "canvas/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace canvas {

std::string writeThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write,
                                  bool durable) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = (slash == std::string::npos ? "./" : folder) + "." + name + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return std::strerror(errno);
    }
    // mkstemp makes the file private; the finished file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);

    std::string error = write(temporary);
    if (error.empty() && durable) {
        int synced = open(temporary.c_str(), O_RDONLY);
        if (synced < 0 || fsync(synced) != 0) {
            error = std::strerror(errno);
        }
        if (synced >= 0) {
            close(synced);
        }
    }
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
    }
    if (!error.empty()) {
        unlink(temporary.c_str());
    }
    return error;
}

} // namespace canvas
