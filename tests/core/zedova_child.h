// Running the built `zedova` as a real child process in a folder, to signal it and read its exit.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace core {

struct ChildOptions {
    std::vector<std::string> environment; // NAME=VALUE added to the child's
    long fileSizeLimit = -1;              // [bytes] RLIMIT_FSIZE; -1 = as it is
    long addressSpaceLimit = -1;          // [bytes] RLIMIT_AS; -1 = as it is
};

struct ChildEnd {
    int status = -1; // the exit status, or 128 + the signal that ended it
    int signal = 0;  // the signal that ended it; 0 when it exited
    std::vector<std::string> errorLines;
    std::string output;     // stdout
    long largestMemory = 0; // [KB] the most it held in memory at once (resident)
};

// Starts `zedova ARGUMENTS` in `folder`, stdin from /dev/null, its output captured beside
// `folder` (not in it). XDG_CONFIG_HOME and HOME point beside it too. No core file is written
// (a signal's default action may dump one into the folder).
class ZedovaChild {
  public:
    ZedovaChild(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const ChildOptions& options = {});
    ~ZedovaChild();
    ZedovaChild(const ZedovaChild&) = delete;
    ZedovaChild& operator=(const ZedovaChild&) = delete;

    // Waits until it stops itself (SIGSTOP) or ends; true when it stopped.
    bool waitUntilStopped();
    void signal(int number);
    // Waits for the end (continuing it first when stopped) and collects its output.
    ChildEnd finish();

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int rawStatus_ = 0;
    long largestMemory_ = 0;
    std::filesystem::path capture_;
};

// Runs to the end.
ChildEnd runZedova(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const ChildOptions& options = {});

// The options of a run that keeps its parameters: only a dialog's OK keeps them, so --dialog
// with a script (written into `scriptFolder`) that presses Enter.
std::vector<std::string> confirmedDialog(const std::filesystem::path& scriptFolder);

// The names in `folder`, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
std::string bytesOf(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace core
