// Starting programs, running xdotool, and waiting with bounds.
#include "live_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace live_testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

// Wraps text as one word for the shell. Inside single quotes only the quote itself is special, so
// each one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

Child start(const std::vector<std::string>& arguments, const std::string& outputBase,
            const std::vector<std::string>& environment) {
    Child child;
    child.out = outputBase + ".out";
    child.err = outputBase + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& entry : environment) {
            size_t equals = entry.find('=');
            std::string name = entry.substr(0, equals);
            std::string value = entry.substr(equals + 1);
            // An empty value removes the variable, so a child cannot be given one that is set but
            // empty.
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        int out = open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a path to the program.
        execv(argv[0], argv.data());
        std::perror("execv");
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork. The
        // perror text lands in the child's .err file, as descriptor 2 is already redirected.
        _exit(127);
    }
    child.pid = pid;
    return child;
}

bool running(const Child& child) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped so that finish can still collect its status. With
    // WNOHANG, si_pid stays 0 while the child has not ended.
    return child.pid > 0 &&
           waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int finish(Child& child, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            // SIGKILL also ends a child that is stopped; the blocking wait then reaps it.
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    // Clearing the pid marks the child as reaped, so a fixture's TearDown does not wait for it
    // again.
    child.pid = -1;
    // Death by a signal gives -1, the same as running out of time.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return output;
    }
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    int result = pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return output;
}

bool xdotool(const std::string& arguments) {
    int status = 0;
    run("timeout 10 xdotool " + arguments, &status);
    return status == 0;
}

unsigned long findWindow(const std::string& name) {
    // The name is a regular expression to xdotool, so the anchors demand the whole title. If
    // nothing is printed, strtoul returns 0.
    std::string found = run("timeout 10 xdotool search --sync --onlyvisible --name " +
                            quote("^" + name + "$") + " 2>/dev/null");
    return std::strtoul(found.c_str(), nullptr, 10);
}

bool waitForFile(const std::string& path, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Tests existence only, so a writer should rename a finished file into place.
    while (access(path.c_str(), F_OK) != 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    return true;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace live_testing
