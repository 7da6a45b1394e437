// The filter's parameter record kept between runs in a six-byte file.
#include "canvas/parameter_store.h"

#include "canvas/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace canvas {

namespace {

// Loads and saves the three filter parameters as fixed-size little-endian values. loadParameters()
// tells a missing file, which is normal, from a damaged one and hands out only records that pass
// parametersInRange(). saveParameters() makes the folders first and then writes through a
// temporary name.
constexpr size_t RECORD_BYTES = 6;

// The cast restores the sign: bytes 9C FF form 0xFF9C, which is -100.
int16_t readLittle(const uint8_t* bytes) {
    return int16_t(bytes[0] | bytes[1] << 8);
}

void writeLittle(uint8_t* bytes, int16_t value) {
    bytes[0] = uint8_t(uint16_t(value));
    bytes[1] = uint8_t(uint16_t(value) >> 8);
}

// mkdir -p of the folders above `path`.
std::string makeFolders(const std::string& path) {
    // The search starts after the first character, so the root's slash yields no empty name. The
    // part after the last slash is the file itself and is not made: "/a/b/parameters" makes /a and
    // /a/b.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        // A folder that is already there is the usual case, not an error.
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            return folder + ": " + std::strerror(errno);
        }
    }
    return "";
}

} // namespace

std::string defaultParameterPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried instead.
    if (config && config[0] == '/') {
        return std::string(config) + "/zedova/parameters";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        return std::string(home) + "/.config/zedova/parameters";
    }
    return "";
}

bool parametersInRange(const ParameterRecord& record) {
    return record.amount >= -100 && record.amount <= 100 && record.ridges >= 1 &&
           record.ridges <= 20 && record.mode >= 0 && record.mode <= 2;
}

StoredParameters loadParameters(const std::string& path) {
    StoredParameters stored;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // A file that does not exist keeps the state `missing`, with no problem text.
        if (errno != ENOENT) {
            stored.state = StoredState::damaged;
            stored.problem = std::strerror(errno);
        }
        return stored;
    }
    // One byte more than a record, so that a longer file shows as a count of 7 and is not mistaken
    // for a valid one.
    uint8_t bytes[RECORD_BYTES + 1];
    size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (count != RECORD_BYTES) {
        stored.state = StoredState::damaged;
        stored.problem = "not six bytes long";
        return stored;
    }
    stored.record = {readLittle(bytes), readLittle(bytes + 2), readLittle(bytes + 4)};
    if (!parametersInRange(stored.record)) {
        stored.state = StoredState::damaged;
        stored.problem = "a value out of range";
        // Back to zeros, so that no caller picks up the rejected values.
        stored.record = {};
        return stored;
    }
    stored.state = StoredState::loaded;
    return stored;
}

std::string saveParameters(const std::string& path, const ParameterRecord& record) {
    if (std::string error = makeFolders(path); !error.empty()) {
        return error;
    }
    uint8_t bytes[RECORD_BYTES];
    writeLittle(bytes, record.amount);
    writeLittle(bytes + 2, record.ridges);
    writeLittle(bytes + 4, record.mode);
    return writeThroughTemporary(
        path,
        [&](const std::string& temporary) -> std::string {
            FILE* file = std::fopen(temporary.c_str(), "wb");
            if (!file) {
                return std::strerror(errno);
            }
            bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
            bool closed = std::fclose(file) == 0;
            return written && closed ? "" : std::strerror(errno);
        },
        true);
}

} // namespace canvas
