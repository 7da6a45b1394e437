// The `zedova` program: reads the command line and runs the command.
#include "cli/about_command.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/standard_streams.h"
#include "core/cancel_signals.h"
#include "core/image_limits.h"
#include "core/tile_workers.h"
#include "win16/platform.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

int runCommandLine(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    core::CommandLine line;
    if (std::string error = core::parseCommandLine(arguments, line); !error.empty()) {
        return core::reportError(error + " (" + core::helpPointer(arguments) + ")",
                                 core::EXIT_USAGE);
    }
    // Values from the environment are checked once, before any work (and before a batch starts
    // its files' processes, each of which would refuse them on its own).
    if (line.command == core::Command::apply || line.command == core::Command::map) {
        core::Expected<int> threads = core::threadsFromEnvironment();
        core::Expected<core::ImageLimits> limits = core::processImageLimits();
        if (!threads || !limits) {
            const core::Failure failure =
                core::failureOf(!threads ? threads.error() : limits.error());
            return core::reportError(failure.message, failure.status);
        }
    }
    if (line.command == core::Command::help) {
        std::fputs(line.text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : core::EXIT_FAILED;
    }
    // The program's own platform for the command: it runs one, one module run at a time (a
    // batch gives each file a process of its own). Help needs none, and its tables cost a
    // fresh process about half a millisecond.
    win16::Platform platform;
    if (const std::string refused = win16::installPlatform(&platform); !refused.empty()) {
        return core::reportError(refused);
    }
    switch (line.command) {
    case core::Command::help:
        break;
    case core::Command::info:
        return core::runInfo(line);
    case core::Command::apply:
        return line.inputs.empty() ? core::runApply(line) : core::runBatch(line, arguments);
    case core::Command::map:
        return core::runMap(line);
    case core::Command::about:
        return core::runAbout(line);
    }
    return core::EXIT_USAGE;
}

// Stdin, stdout and stderr that the caller closed are opened on /dev/null, each in its place,
// before any file is opened: a file opened first would take the free number, and the messages
// for stderr (or the image for stdout) would go into it.
void holdStandardStreams() {
    for (int number = STDIN_FILENO; number <= STDERR_FILENO; ++number) {
        if (fcntl(number, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        core::noteClosedStandardStream(number);
        const int opened = open("/dev/null", number == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != number) {
            // Only when /dev/null cannot be opened: nothing may be opened at all then.
            if (opened >= 0) {
                close(opened);
            }
            _exit(core::EXIT_FAILED);
        }
    }
}

} // namespace

// What no command caught still ends in one line and exit 1, never in an abort.
int main(int argc, char** argv) {
    holdStandardStreams();
    core::installCancelSignals();
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        return core::reportError("out of memory");
    } catch (const std::system_error& failure) {
        // Thread creation refused: the process or user is at its limit of threads.
        if (failure.code() == std::errc::resource_unavailable_try_again) {
            return core::reportError(std::string("cannot start another thread: ") + failure.what());
        }
        return core::reportError(failure.what());
    } catch (const std::exception& failure) {
        return core::reportError(failure.what());
    } catch (...) {
        return core::reportError("an unexpected failure");
    }
}
