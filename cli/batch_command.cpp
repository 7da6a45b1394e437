// `zedova apply IN... --output-dir DIR` (or --suffix S): each input filtered on its own in a
// process of its own, since the module keeps one run's state; -j N runs N at once. A failure is
// reported by its process and the rest go on.
#include "cli/commands.h"
#include "cli/output_checks.h"
#include "core/cancel_signals.h"
#include "core/tile_workers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

namespace {

namespace fs = std::filesystem;

// In --output-dir under the input's name, or with --suffix before the extension (beside the
// input, or in --output-dir): a.png -> a-rippled.png.
std::string outputFor(const CommandLine& line, const std::string& input) {
    const fs::path path(input);
    std::string name = path.filename().string();
    if (!line.suffix.empty()) {
        name = path.stem().string() + line.suffix + path.extension().string();
    }
    const fs::path folder = line.outputDir.empty() ? path.parent_path() : fs::path(line.outputDir);
    return (folder / name).string();
}

// The same file however it is named, for telling outputs and inputs apart.
std::string identity(const std::string& path) {
    std::error_code ignored;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path), ignored);
    return canonical.empty() ? path : canonical.string();
}

// No output may replace an input (its own only with --in-place) or another output: checked
// before any file is filtered. Each message names the two files that collide. An input is known
// by its name and, once it exists, by its file (a link or a hard link to it).
std::string checkOutputs(const CommandLine& line, const std::vector<std::string>& outputs) {
    std::map<std::string, size_t> inputs, written;
    std::map<FileIdentity, size_t> inputFiles;
    for (size_t i = 0; i < line.inputs.size(); ++i) {
        inputs.emplace(identity(line.inputs[i]), i);
        if (auto file = fileIdentity(line.inputs[i])) {
            inputFiles.emplace(*file, i);
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string same = identity(outputs[i]);
        std::optional<size_t> input;
        if (auto found = inputs.find(same); found != inputs.end()) {
            input = found->second;
        } else if (auto file = fileIdentity(outputs[i])) {
            if (auto found = inputFiles.find(*file); found != inputFiles.end()) {
                input = found->second;
            }
        }
        if (input && *input == i && !line.inPlace) {
            return "the output " + outputs[i] + " is the input " + line.inputs[i] +
                   "; give --in-place to replace it, or another --output-dir or --suffix";
        }
        if (input && *input != i) {
            return "the output " + outputs[i] + " of " + line.inputs[i] +
                   " would replace the input " + line.inputs[*input];
        }
        if (auto [earlier, added] = written.emplace(same, i); !added) {
            return line.inputs[earlier->second] + " and " + line.inputs[i] + " would both write " +
                   outputs[i];
        }
    }
    return "";
}

// While a batch runs, a cancel signal is passed on to the files' processes, each of which
// removes what it was writing and says so; the batch then ends with the signal's status.
volatile std::sig_atomic_t batchSignal = 0;
pid_t runningProcesses[64]; // -j's largest; 0 is a free slot. Changed with the signals held.

void passOn(int number) {
    batchSignal = number;
    for (pid_t pid : runningProcesses) {
        if (pid > 0) {
            kill(pid, number);
            kill(pid, SIGCONT); // a stopped one too
        }
    }
}

// Every held signal (cancel_signals.h) that is handled at all: the ending ones too, so that no
// file's process is left writing when the batch goes.
void catchForBatch() {
    struct sigaction action {};
    action.sa_handler = passOn;
    action.sa_mask = cancelSignalSet();
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current {};
        if (sigismember(&action.sa_mask, number) == 1 &&
            sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

bool isCancelSignal(int number) {
    for (int cancel : CANCEL_SIGNALS) {
        if (number == cancel) {
            return true;
        }
    }
    return false;
}

// The signal that ended a file's process: the one it died of, or the cancel signal its exit
// status (128 + the number) tells of; 0 for a process that exited.
int endingSignal(int status) {
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return code > 128 && isCancelSignal(code - 128) ? code - 128 : 0;
}

std::string signalText(int number) {
    char name[16];
    return std::string("SIG") + signalName(number, name);
}

// The slot of `pid` (or a free one for 0) gets `value`, with the signals held.
void setSlot(pid_t pid, pid_t value) {
    sigset_t set = cancelSignalSet(), previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    for (pid_t& slot : runningProcesses) {
        if (slot == pid) {
            slot = value;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// `zedova apply --batch-item ITEM ARGUMENTS...` as a process of its own; ends with the batch.
pid_t startItem(const std::vector<std::string>& arguments, size_t item, bool quiet) {
    std::vector<std::string> words = {"zedova", arguments[0], "--batch-item", std::to_string(item)};
    words.insert(words.end(), arguments.begin() + 1, arguments.end());
    if (quiet) {
        words.push_back("--quiet");
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    // Held from the fork until the process is in its slot, so a signal never misses it.
    sigset_t set = cancelSignalSet(), previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // Should the batch itself be killed outright, its files' processes end too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(143);
        }
        execv("/proc/self/exe", argv.data());
        std::fprintf(stderr, "zedova: cannot run itself again: %s\n", std::strerror(errno));
        _exit(EXIT_FAILED);
    }
    if (pid > 0) {
        for (pid_t& slot : runningProcesses) {
            if (slot == 0) {
                slot = pid;
                break;
            }
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

} // namespace

int runBatch(const CommandLine& line, const std::vector<std::string>& arguments) {
    if (line.batchItem >= 0) {
        CommandLine one = line;
        one.input = line.inputs[size_t(line.batchItem)];
        one.output = outputFor(line, one.input);
        one.inputs.clear();
        return runApply(one);
    }
    // Runs at once share the cores, unless --threads or $ZEDOVA_THREADS says how many each takes.
    std::vector<std::string> words = arguments;
    // A value that is no number was refused before.
    const Expected<int> told = threadsFromEnvironment();
    if (line.jobs > 1 && line.threads == 0 && told && *told == 0) {
        words.insert(words.end(), {"--threads", std::to_string(threadsEach(line.jobs))});
    }
    std::vector<std::string> outputs;
    for (const std::string& input : line.inputs) {
        outputs.push_back(outputFor(line, input));
    }
    if (std::string error = checkOutputs(line, outputs); !error.empty()) {
        return reportError(error, EXIT_USAGE);
    }
    if (!line.outputDir.empty()) {
        std::error_code error;
        fs::create_directories(line.outputDir, error);
        if (error) {
            return reportError(line.outputDir + ": " + error.message());
        }
    }

    // On a terminal: a line a file, as it starts (one at a time: its own bar follows) or as it
    // ends (several at once, their bars hidden).
    const size_t count = line.inputs.size();
    const bool shown = !line.quiet && isatty(STDERR_FILENO);
    const bool together = line.jobs > 1;
    std::map<pid_t, size_t> running;
    std::vector<size_t> failed;
    size_t next = 0, finished = 0;
    catchForBatch();
    size_t written = 0;
    while ((next < count && batchSignal == 0) || !running.empty()) {
        while (next < count && running.size() < size_t(line.jobs) && batchSignal == 0) {
            if (shown && !together) {
                std::fprintf(stderr, "zedova: [%zu/%zu] %s -> %s\n", next + 1, count,
                             line.inputs[next].c_str(), outputs[next].c_str());
            }
            pid_t pid = startItem(words, next, line.quiet || together);
            if (pid < 0) {
                reportError(std::string("cannot start a process: ") + std::strerror(errno));
                failed.push_back(next);
            } else {
                running.emplace(pid, next);
            }
            ++next;
        }
        if (running.empty()) {
            continue;
        }
        int status = 0;
        pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) {
                continue;
            }
            return reportError(std::string("waiting for the batch: ") + std::strerror(errno));
        }
        auto found = running.find(ended);
        if (found == running.end()) {
            continue;
        }
        const size_t item = found->second;
        running.erase(found);
        setSlot(ended, 0);
        ++finished;
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok) {
            failed.push_back(item);
        } else {
            ++written;
        }
        // A process killed from outside says nothing of its file (SIGKILL cannot be caught, and
        // a caught signal's line names none): the batch names it.
        if (const int signal = endingSignal(status); signal != 0 && signal != batchSignal) {
            reportError(line.inputs[item] + ": its process was ended by " + signalText(signal));
        }
        if (shown && together) {
            std::fprintf(stderr, "zedova: [%zu/%zu] %s %s\n", finished, count,
                         line.inputs[item].c_str(),
                         ok ? ("-> " + outputs[item]).c_str() : "failed");
        }
    }
    if (batchSignal != 0) {
        const std::string outcome =
            std::to_string(written) + " of " + std::to_string(count) + " files written";
        if (isCancelSignal(batchSignal)) {
            return reportError("the batch was cancelled; " + outcome, 128 + batchSignal);
        }
        // Any other signal ends the batch as it would have ended it, once its files are done.
        reportError("the batch ended by " + signalText(batchSignal) + "; " + outcome);
        std::signal(batchSignal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, batchSignal);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(batchSignal);
        return 128 + batchSignal;
    }
    if (!failed.empty()) {
        return reportError(std::to_string(failed.size()) + " of " + std::to_string(count) +
                           " files failed; the others are written");
    }
    return 0;
}

} // namespace core
