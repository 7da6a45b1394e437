// Reading the input script that answers a dialog headless.
#include "core/script_file.h"

#include "core/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace core {

namespace {
constexpr uint64_t SCRIPT_FILE_LIMIT = uint64_t(1) << 20; // [bytes]
} // namespace

Expected<win16::Script> loadScriptFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return ioError(errno, path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return ioError(S_ISDIR(status.st_mode) ? EISDIR : 0,
                       path + ": " + notRegularText(unsigned(status.st_mode)));
    }
    // Each step becomes a few events kept for the whole run: a bound on the file bounds them
    // (a dialog's script is a few hundred bytes).
    if (uint64_t(status.st_size) > SCRIPT_FILE_LIMIT) {
        return makeError(ErrorKind::value, path + ": a script holds at most " +
                                               std::to_string(SCRIPT_FILE_LIMIT >> 20) +
                                               " MiB, not " + std::to_string(status.st_size) +
                                               " bytes");
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file.is_open()) {
        text << file.rdbuf();
    }
    if (!file.is_open() || file.bad()) {
        return makeError(ErrorKind::io, path + ": cannot be read");
    }
    win16::Script script;
    std::string error;
    if (!win16::parseScript(text.str(), &script, &error)) {
        return makeError(ErrorKind::value, path + ": " + error);
    }
    return script;
}

} // namespace core
