// Running the built `zedova` as a real child process in a folder, to signal it and read its exit.
#include "tests/core/zedova_child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives no lines, the same as an empty one. A last line without a
// newline still counts.
std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Follows the shell's convention: exit(3) gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
// A raw status that is neither an exit nor a signal's end gives -1.
int statusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

} // namespace

ZedovaChild::ZedovaChild(const fs::path& folder, const std::vector<std::string>& arguments,
                         const ChildOptions& options)
    : capture_(folder.string() + ".capture") {
    fs::create_directories(capture_);
    const std::string program = std::string(ZEDOVA_BUILD_DIR) + "/zedova";
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `words`, so `words` must not grow or change from here
    // until execv. The null pointer at the end is how execv finds the end of the list.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // These paths are built before the fork so that the child only has to pass on finished
    // pointers.
    const std::string out = (capture_ / "stdout").string(), err = (capture_ / "stderr").string();
    const std::string config = (capture_ / "config").string(), home = capture_.string();
    pid_ = fork();
    if (pid_ == 0) {
        // Only what is safe between fork and exec in a program that may hold threads.
        if (chdir(folder.c_str()) != 0) {
            // Statuses 120, 121 and 122 tell a failed chdir, redirection and exec apart, and
            // finish() reports them like the program's own exit status. _exit leaves out the exit
            // handlers and stdio buffers copied from the parent.
            _exit(120);
        }
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) {
            _exit(121);
        }
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        unsetenv("ZEDOVA_MODULE");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        // Applied after the fixed settings, so an entry may replace HOME or XDG_CONFIG_HOME.
        // putenv keeps the pointer itself, so the strings must live until execv.
        for (const std::string& entry : options.environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.fileSizeLimit >= 0) {
            // Soft and hard limit are equal, so an unprivileged child cannot raise it again.
            // Limits survive exec, and this one also covers the captured stdout and stderr, which
            // are regular files.
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.addressSpaceLimit >= 0) {
            rlimit limit{rlim_t(options.addressSpaceLimit), rlim_t(options.addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        _exit(122);
    }
}

ZedovaChild::~ZedovaChild() {
    // Reached with a live child when finish() was not called. SIGKILL also ends a stopped process,
    // and the wait removes the zombie. A failed fork leaves -1, which kill would take as every
    // process it may signal.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(capture_, ignored);
}

bool ZedovaChild::waitUntilStopped() {
    int raw = 0;
    // Without WUNTRACED a stop would not be reported and the wait would last until the child's
    // end.
    while (waitpid(pid_, &raw, WUNTRACED) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    if (WIFSTOPPED(raw)) {
        return true;
    }
    // This wait has reaped the child, so its status is kept for finish(), which could not wait for
    // it a second time.
    ended_ = true;
    rawStatus_ = raw;
    return false;
}

void ZedovaChild::signal(int number) {
    kill(pid_, number);
}

ChildEnd ZedovaChild::finish() {
    if (!ended_) {
        // SIGCONT does not disturb a child that is already running, so no check for a stop is
        // needed. wait4 gives the usage of this one child, where getrusage would give the largest
        // of all children waited for.
        kill(pid_, SIGCONT);
        rusage usage{};
        while (wait4(pid_, &rawStatus_, 0, &usage) < 0 && errno == EINTR) {
        }
        largestMemory_ = usage.ru_maxrss;
        ended_ = true;
    }
    ChildEnd end;
    end.status = statusOf(rawStatus_);
    end.signal = WIFSIGNALED(rawStatus_) ? WTERMSIG(rawStatus_) : 0;
    end.errorLines = linesOf(capture_ / "stderr");
    end.output = bytesOf(capture_ / "stdout");
    end.largestMemory = largestMemory_;
    return end;
}

ChildEnd runZedova(const fs::path& folder, const std::vector<std::string>& arguments,
                   const ChildOptions& options) {
    ZedovaChild child(folder, arguments, options);
    // The result holds the output in memory, so it outlasts the capture folder that the child's
    // destructor removes.
    return child.finish();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified; sorting lets a test compare the names with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // Replaces what the file held. The temporary stream closes at the end of the statement, so the
    // bytes can be read back as soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> confirmedDialog(const std::filesystem::path& scriptFolder) {
    const std::string script = (scriptFolder / "ok.script").string();
    writeBytes(script, "key Enter\n");
    return {"--dialog", "--script", script};
}

} // namespace core
