// The commands of `zedova`; each returns the exit status and prints its own errors.
#pragma once

#include "canvas/command_line.h"

#include "win16/kernel/memory.h"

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

// "<module> made a protection fault (far pointer SSSS:OOOO, N bytes)".
std::string protectionFaultText(const std::string& moduleName, const win16::ProtectionFault& fault);

} // namespace canvas
