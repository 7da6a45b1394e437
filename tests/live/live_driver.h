// Driving programs in the live window from a test: starting them, xdotool, bounded waits.
#pragma once

#include <string>
#include <vector>

namespace live_testing {

// A program started in the background with its stdout and stderr going to files.
struct Child {
    int pid = -1;
    std::string out;
    std::string err;
};

// `environment` entries "NAME=VALUE" are set for the child; "NAME=" clears NAME.
Child start(const std::vector<std::string>& arguments, const std::string& outputBase,
            const std::vector<std::string>& environment = {});
// Whether it is still running (false once it has ended; `finish` then gives its status).
bool running(const Child& child);
// The exit status, or -1 (after killing it) when it has not ended within `seconds`.
int finish(Child& child, double seconds);

// Runs a shell command (bounded by `timeout`); its stdout, and its status in `status`.
std::string run(const std::string& command, int* status = nullptr);
// xdotool with the given arguments, bounded to a few seconds; true when it succeeded.
bool xdotool(const std::string& arguments);
// The X window whose name is `name` once it appears (xdotool search --sync), or 0.
unsigned long findWindow(const std::string& name);

// Waits for a file to appear, polling; false after `seconds`.
bool waitForFile(const std::string& path, double seconds);
std::string readFile(const std::string& path);

} // namespace live_testing
