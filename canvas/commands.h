// The commands of `zedova`; each returns the exit status and prints its own errors.
#pragma once

#include "canvas/command_line.h"

#include <string>

namespace canvas {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;

int runInfo(const CommandLine& line);
int runApply(const CommandLine& line);
int runMap(const CommandLine& line);

// "zedova: <message>" on stderr; returns `status`.
int reportError(const std::string& message, int status = EXIT_FAILED);
void reportWarning(const std::string& message);

} // namespace canvas
