// Reading the input script of --script FILE.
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

ScriptFailure loadScriptFile(const std::string& path, win16::Script& script) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {path + ": " + std::strerror(errno), true};
    }
    if (!S_ISREG(status.st_mode)) {
        return {path + ": " + notRegularText(unsigned(status.st_mode)), true};
    }
    // Each step becomes a few events kept for the whole run: a bound on the file bounds them
    // (a dialog's script is a few hundred bytes).
    if (uint64_t(status.st_size) > SCRIPT_FILE_LIMIT) {
        return {path + ": a script holds at most " + std::to_string(SCRIPT_FILE_LIMIT >> 20) +
                    " MiB, not " + std::to_string(status.st_size) + " bytes",
                false};
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file.is_open()) {
        text << file.rdbuf();
    }
    if (!file.is_open() || file.bad()) {
        return {path + ": cannot be read", true};
    }
    std::string error;
    if (!win16::parseScript(text.str(), &script, &error)) {
        return {path + ": " + error, false};
    }
    return {};
}

} // namespace core
