// The filter's parameter record kept between runs in a six-byte file.
#include "core/parameter_store.h"

#include "core/atomic_file.h"
#include "core/parameter_ranges.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr size_t RECORD_BYTES = 6;

int16_t readLittle(const uint8_t* bytes) {
    return int16_t(bytes[0] | bytes[1] << 8);
}

void writeLittle(uint8_t* bytes, int16_t value) {
    bytes[0] = uint8_t(uint16_t(value));
    bytes[1] = uint8_t(uint16_t(value) >> 8);
}

// mkdir -p of the folders above `path`.
Expected<void> makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            return ioError(errno, folder + ": " + std::strerror(errno));
        }
    }
    return {};
}

} // namespace

namespace {

// $VARIABLE/zedova/parameters when it is absolute (the XDG rule), else ~/FALLBACK/zedova/...
std::string xdgParameterPath(const char* variable, const char* fallback) {
    const char* base = std::getenv(variable);
    if (base && base[0] == '/') {
        return std::string(base) + "/zedova/parameters";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        return std::string(home) + "/" + fallback + "/zedova/parameters";
    }
    return "";
}

} // namespace

std::string defaultParameterPath() {
    return xdgParameterPath("XDG_STATE_HOME", ".local/state");
}

std::string formerParameterPath() {
    return xdgParameterPath("XDG_CONFIG_HOME", ".config");
}

bool parametersInRange(const ParameterRecord& record) {
    for (auto [range, value] : {std::pair{AMOUNT_RANGE, record.amount},
                                {RIDGES_RANGE, record.ridges},
                                {MODE_RANGE, record.mode}}) {
        if (value < range.low || value > range.high) {
            return false;
        }
    }
    return true;
}

Expected<std::optional<ParameterRecord>> loadParameters(const std::string& path) {
    // Non-blocking, so that opening a FIFO returns at once and is refused below.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return std::optional<ParameterRecord>();
        }
        return ioError(errno);
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        const int why = errno;
        close(descriptor);
        return ioError(why);
    }
    if (!S_ISREG(info.st_mode)) {
        close(descriptor);
        return ioError(S_ISDIR(info.st_mode) ? EISDIR : 0, notRegularText(info.st_mode));
    }
    uint8_t bytes[RECORD_BYTES + 1];
    ssize_t count = read(descriptor, bytes, sizeof bytes);
    int readError = errno;
    close(descriptor);
    if (count < 0) {
        return ioError(readError);
    }
    if (size_t(count) != RECORD_BYTES) {
        return makeError(ErrorKind::damaged, "not six bytes long");
    }
    const ParameterRecord record{readLittle(bytes), readLittle(bytes + 2), readLittle(bytes + 4)};
    if (!parametersInRange(record)) {
        return makeError(ErrorKind::damaged, "a value out of range");
    }
    return std::optional<ParameterRecord>(record);
}

// Renamed into place but not synced: an fsync here waits for the image just written (ext4
// commits in order) and would double a run's time, while the rename alone never leaves a half
// record; a record lost to a crash is missing or damaged, and the defaults are used.
Expected<void> saveParameters(const std::string& path, const ParameterRecord& record) {
    if (Expected<void> made = makeFolders(path); !made) {
        return made;
    }
    uint8_t bytes[RECORD_BYTES];
    writeLittle(bytes, record.amount);
    writeLittle(bytes + 2, record.ridges);
    writeLittle(bytes + 4, record.mode);
    return writeThroughTemporary(path, [&](const std::string& temporary) -> Expected<void> {
        FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) {
            return ioError(errno);
        }
        bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
        bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            return ioError(errno);
        }
        return {};
    });
}

} // namespace core
