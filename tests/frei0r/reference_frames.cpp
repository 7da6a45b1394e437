// `zedova apply` over frames saved as RGBA PNGs, and child processes for the hosts.
#include "reference_frames.h"

#include "core/image.h"
#include "tests/support/failure_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Turns raw RGBA frames into PNG files, has a child process filter them and brings the results
// back as raw frames in the caller's order. appliedFrames drives this: it groups the frames by
// their values, writes each group's inputs, starts the program through runProgram and reads the
// outputs. runProgram reports failure in the ProgramEnd it returns, whereas appliedFrames throws.
// The in0, out0 names start again on each call, so separate calls need separate folders, which
// ScratchFolder can supply.
extern char** environ;

namespace frei0r_test {

// Only whole frames are returned. At 32 x 24 a frame takes 3072 bytes, so 7000 bytes give two
// frames and the last 856 are dropped. Width and height must be positive, as the loop advances by
// their product.
std::vector<Frame> splitFrames(const std::string& bytes, int width, int height) {
    const size_t size = size_t(width) * size_t(height) * 4;
    std::vector<Frame> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        frames.push_back(bytes.substr(at, size));
    }
    return frames;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

ProgramEnd runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& outputPath) {
    // A variable given replaces the inherited one (getenv takes the first of a name).
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        variables.emplace_back(*entry);
    }
    for (const std::string& variable : environment) {
        // The '=' is kept in the name, so setting "PATH=" leaves "PATHEXT=" alone. Each entry must
        // therefore contain one.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name); });
        variables.push_back(variable);
    }
    // These arrays point into the strings of arguments and variables, so neither vector may change
    // until the child has been spawned. Both end with a null pointer, as the spawn call requires.
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    // Errors go to a file and not a pipe: the parent reads them only after the child has ended,
    // and a full pipe would block the child before that.
    char errorsName[] = "/tmp/zedova-frei0r-errors-XXXXXX";
    const int errors = mkstemp(errorsName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1,
                                     outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    pid_t pid = -1;
    ProgramEnd end;
    // The spawn call returns its error number instead of setting errno. On failure status keeps
    // its initial -1, which no finished child can produce.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(errors);
    if (failed == 0) {
        int status = 0;
        // A signal can interrupt the wait, so it is repeated until the child has been collected.
        while (waitpid(pid, &status, 0) < 0) {
        }
        // An exit status passes through unchanged; a child ended by signal 11 gives 139.
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        end.errors = bytesOf(errorsName);
    } else {
        end.errors = arguments[0] + ": " + std::strerror(failed);
    }
    unlink(errorsName);
    return end;
}

std::vector<Frame> appliedFrames(const std::filesystem::path& folder,
                                 const std::vector<Frame>& frames, int width, int height,
                                 const std::vector<ApplyValues>& values) {
    // Frames with the same values go through one batch.
    std::vector<std::pair<ApplyValues, std::vector<size_t>>> groups;
    // Values A, B, A make two groups, A with frames 0 and 2 and B with frame 1. The search is
    // linear because ApplyValues offers equality but no ordering. values needs an entry for every
    // frame.
    for (size_t i = 0; i < frames.size(); ++i) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == values[i]; });
        if (group == groups.end()) {
            groups.push_back({values[i], {}});
            // push_back may move the groups and invalidate the iterator, so it is taken again.
            group = groups.end() - 1;
        }
        group->second.push_back(i);
    }
    // Sized in advance so that each result lands at its frame's own index, however the groups
    // interleave.
    std::vector<Frame> applied(frames.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const ApplyValues& v = groups[g].first;
        const std::filesystem::path in = folder / ("in" + std::to_string(g));
        const std::filesystem::path out = folder / ("out" + std::to_string(g));
        std::filesystem::create_directories(in);
        std::vector<std::string> arguments = {ZEDOVA_BUILD_DIR "/zedova", "apply"};
        for (size_t i : groups[g].second) {
            core::Image image;
            core::allocateImage(image, width, height, core::ColourKind::rgb, true);
            // The length comes from the image, so each frame must hold the full width x height x 4
            // bytes.
            std::memcpy(image.pixels.get(), frames[i].data(), image.byteCount());
            const std::string name = (in / ("frame" + std::to_string(i) + ".png")).string();
            if (std::string error = testing_support::failureText(core::writeImage(name, image));
                !error.empty()) {
                throw std::runtime_error(name + ": " + error);
            }
            arguments.push_back(name);
        }
        arguments.insert(arguments.end(),
                         {"--output-dir", out.string(), "-j", "4", "--quiet", "--amount",
                          std::to_string(v.amount), "--ridges", std::to_string(v.ridges), "--mode",
                          v.mode, "--interpolation", v.interpolation});
        if (ProgramEnd end = runProgram(arguments); end.status != 0) {
            throw std::runtime_error("zedova apply: " + end.errors);
        }
        for (size_t i : groups[g].second) {
            // The output carries its input's file name, and the number in it ties the result back
            // to frame i.
            const std::string name = (out / ("frame" + std::to_string(i) + ".png")).string();
            core::Image image;
            std::vector<std::string> warnings;
            if (std::string error =
                    testing_support::failureText(core::readImage(name, image, warnings));
                !error.empty()) {
                throw std::runtime_error(name + ": " + error);
            }
            // Checked before copying, since the bytes form a Frame only with four planes of one
            // byte each at the expected size.
            if (image.width != width || image.height != height || image.planes != 4 ||
                image.bytesPerSample != 1) {
                throw std::runtime_error(name + ": not an RGBA image of the frame's size");
            }
            applied[i].assign(reinterpret_cast<const char*>(image.pixels.get()), image.byteCount());
        }
    }
    return applied;
}

ScratchFolder::ScratchFolder() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/zedova-frei0r-XXXXXX";
    path = mkdtemp(name);
}

ScratchFolder::~ScratchFolder() {
    std::filesystem::remove_all(path);
}

} // namespace frei0r_test
