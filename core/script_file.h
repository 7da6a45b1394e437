// Reading the input script of --script FILE.
#pragma once

#include "win16/user/script.h"

#include <string>

namespace core {

struct ScriptFailure {
    std::string message;     // "FILE: ..."; "" = read
    bool unreadable = false; // the file, not its text
};

// Reads and parses `path` into `script`.
ScriptFailure loadScriptFile(const std::string& path, win16::Script& script);

} // namespace core
