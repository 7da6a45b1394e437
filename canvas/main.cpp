// The `zedova` program: reads the command line and runs the command.
#include "canvas/about_command.h"
#include "canvas/command_line.h"
#include "canvas/commands.h"

#include <cstdio>

// Turns the arguments into one command and makes its result the exit status. "about" is recognised
// first and gets the remaining arguments unparsed; everything else goes through
// parseCommandLine(), whose errors end with the usage status.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "about") {
        return canvas::runAbout({arguments.begin() + 1, arguments.end()});
    }
    canvas::CommandLine line;
    if (std::string error = canvas::parseCommandLine(arguments, line); !error.empty()) {
        return canvas::reportError(error + " (see zedova --help)", canvas::EXIT_USAGE);
    }
    switch (line.command) {
    case canvas::Command::help:
        std::fputs(canvas::USAGE, stdout);
        std::fputs(canvas::ABOUT_USAGE, stdout);
        return 0;
    case canvas::Command::info:
        return canvas::runInfo(line);
    case canvas::Command::apply:
        return canvas::runApply(line);
    case canvas::Command::map:
        return canvas::runMap(line);
    }
    // Reached only if `command` holds none of the values listed above.
    return canvas::EXIT_USAGE;
}
