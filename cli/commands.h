// The commands of `zedova`; each returns the exit status and prints its own errors.
#pragma once

#include "cli/command_line.h"

#include "core/expected.h"
#include "core/module_loader.h"

#include <string>
#include <vector>

namespace core {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_CANCELLED = 130; // as a shell reports SIGINT

int runInfo(const CommandLine& line);
int runApply(const CommandLine& line);
// apply with several inputs; `arguments` are the program's, given again to each file's process.
int runBatch(const CommandLine& line, const std::vector<std::string>& arguments);
int runMap(const CommandLine& line);

// Why a step of a command stopped it: the one line to report and the exit status. Steps return
// it and the command reports it in one place.
struct Failure {
    std::string message; // "" = no failure
    int status = EXIT_FAILED;

    explicit operator bool() const { return !message.empty(); }
};

// An error of the core as the command line says it: usage and value exit 2, cancelled 130,
// the rest 1; a field named as its option ("--amount must be ..."), else `subject` (a file's
// name) before the message when given.
Failure failureOf(const Error& error, const std::string& subject = "");
// An error of opening a dialog's display (or its script) as the command line says it: the
// display options named as --live, --headless, --screenshot and --script; a missing display
// with the hint of a script. Usage errors exit 2.
Failure dialogFailureOf(const Error& error, bool scripted);
// The live window's note on the scale it took, as a warning (once it is open).
void reportLiveWindowNotice();

// "zedova: <message>" on stderr; returns `status`.
int reportError(const std::string& message, int status = EXIT_FAILED);
void reportWarning(const std::string& message);

} // namespace core
