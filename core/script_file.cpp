// Reading the input script of --script FILE.
#include "core/script_file.h"

#include "core/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace canvas {

ScriptFailure loadScriptFile(const std::string& path, win16::Script& script) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {path + ": " + std::strerror(errno), true};
    }
    if (!S_ISREG(status.st_mode)) {
        return {path + ": " + notRegularText(unsigned(status.st_mode)), true};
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

} // namespace canvas
