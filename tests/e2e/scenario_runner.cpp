// Runs every *.scenario file of a folder and prints "N passed, N failed".
//
// A scenario is a list of steps. Each step may set up files, then `run:` a shell command in a
// fresh folder (the word `zedova` at its start, and `{zedova}`, `{build}` and `{samples}`
// anywhere, are replaced), then check what happened:
//   image: FILE KIND WxH     make a test image (kinds in test_images.h)
//   write: FILE TEXT         make a text file
//   run: COMMAND
//   exit: N                  exit status (default 0)
//   stdout: LINE / stderr: LINE   the complete output, line by line (none = empty)
//   pixels: FILE DIGEST      digest of the decoded pixels (printed on a mismatch)
//   bytes: FILE HEX          the file's exact bytes
//   absent: FILE             the file does not exist
//   files: NAME ...          the folder holds exactly these names (hidden ones included)
// Images a scenario writes are kept in the build folder under e2e-output/ for a look.
#include "test_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The commands run after a `cd` into a scratch folder, where a relative path would point
// elsewhere, so main makes all three absolute before filling this in.
struct Paths {
    std::string zedova, build, samples;
};

// One command with the files made before it and the checks made after it. The defaults are
// expectations too: a step that names no exit, stdout or stderr wants status 0 and silence on both
// streams.
struct Step {
    std::vector<std::pair<std::string, std::string>> setup; // kind, rest
    std::string command;
    int exitStatus = 0;
    std::vector<std::string> stdoutLines, stderrLines;
    std::vector<std::pair<std::string, std::string>> checks; // kind, rest
};

// A carriage return is dropped at the end only, so a scenario saved with CRLF line ends parses
// like one with plain newlines.
std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The search resumes behind the inserted text, because the replacement may contain `from` itself:
// quoting turns it's into it'\''s, and going on at index 6 instead of 2 keeps the new quotes from
// being replaced for ever. `from` must not be empty, as an empty pattern matches at every
// position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The newline that ends the last line adds no empty line, so "a" with and without a final newline
// both give one line. A file that cannot be opened gives no lines.
std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The loop variable is unsigned because a negative char would be widened first: 0x80 would print
// as ffffff80 and be cut to "ff". The digits are lower case, so a `bytes:` line must use lower
// case without spaces.
std::string hexOf(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char byte : bytes) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// The bar in front makes leading spaces and empty lines visible: one empty line shows as a lone
// bar, no lines at all as "(nothing)".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n      | " + line;
    }
    return text.empty() ? " (nothing)" : text;
}

// Starts with one empty step so that steps.back() is valid from the first line on. The first bad
// line sets `error` and ends parsing; otherwise `error` is left as it came, so the caller passes
// it in empty.
std::vector<Step> parse(const fs::path& file, std::string& error) {
    std::vector<Step> steps(1);
    int number = 0;
    for (const std::string& raw : linesOf(file)) {
        ++number;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            error = "line " + std::to_string(number) + ": no 'key:'";
            return {};
        }
        std::string key = line.substr(0, colon);
        std::string rest = trim(line.substr(colon + 1));
        // Output lines keep their own leading spaces: only the one after the colon goes.
        std::string exact = trim(raw).substr(colon + 1);
        // "stdout:   a" expects "  a", and a bare "stdout:" expects one empty line, which differs
        // from having no stdout key. The end of the line is already trimmed, so an expected line
        // cannot end in a space or tab.
        exact = exact.empty() || exact[0] != ' ' ? exact : exact.substr(1);
        // Adding a step can move the vector's storage and leave this reference dangling, so the
        // branches below that add one write through steps.back() afterwards.
        Step& step = steps.back();
        if (key == "image" || key == "write") {
            // A setup line after a command belongs to the next step; several before a command
            // gather in the same one.
            if (!step.command.empty()) {
                steps.emplace_back();
            }
            steps.back().setup.emplace_back(key, rest);
        } else if (key == "run") {
            if (!step.command.empty()) {
                steps.emplace_back();
            }
            steps.back().command = rest;
        } else if (key == "exit") {
            step.exitStatus = std::atoi(rest.c_str());
        } else if (key == "stdout") {
            step.stdoutLines.push_back(exact);
        } else if (key == "stderr") {
            step.stderrLines.push_back(exact);
        } else if (key == "pixels" || key == "bytes" || key == "absent" || key == "files") {
            step.checks.emplace_back(key, rest);
        } else {
            error = "line " + std::to_string(number) + ": unknown key '" + key + "'";
            return {};
        }
    }
    return steps;
}

// Runs one scenario in `folder`; returns "" or what failed.
std::string runScenario(const fs::path& file, const fs::path& folder, const Paths& paths) {
    std::string error;
    std::vector<Step> steps = parse(file, error);
    if (!error.empty()) {
        return error;
    }
    std::string failures;
    int index = 0;
    // The steps share the folder, so a later command sees the files of earlier ones. Mismatches
    // are collected and the run goes on, but an image that cannot be made ends the scenario at
    // once.
    for (const Step& step : steps) {
        ++index;
        std::string where = "step " + std::to_string(index) + ": ";
        for (const auto& [kind, rest] : step.setup) {
            std::istringstream words(rest);
            std::string name;
            words >> name;
            if (kind == "write") {
                std::string text;
                std::getline(words, text);
                std::ofstream(folder / name) << trim(text) << "\n";
                continue;
            }
            std::string imageKind, size;
            words >> imageKind >> size;
            int width = 0, height = 0;
            std::sscanf(size.c_str(), "%dx%d", &width, &height);
            if (std::string made =
                    e2e::makeTestImage((folder / name).string(), imageKind, width, height);
                !made.empty()) {
                return where + name + ": " + made;
            }
        }
        if (step.command.empty()) {
            continue;
        }
        std::string command = step.command;
        // substr(6) keeps the space: "zedova info x" becomes "{zedova} info x". The space in the
        // test keeps longer words that merely begin with zedova unchanged.
        if (command.rfind("zedova ", 0) == 0) {
            command = "{zedova}" + command.substr(6);
        }
        command = replaceAll(command, "{zedova}", paths.zedova);
        command = replaceAll(command, "{build}", paths.build);
        command = replaceAll(command, "{samples}", paths.samples);
        // The command sits in single quotes, so each quote inside it is closed, escaped and
        // reopened. The variables unset here and the redirected home, config and state folders
        // keep the user's own settings and display out of the result. With /dev/null as input, a
        // command that reads gets end of file instead of waiting.
        std::string shell =
            "cd '" + folder.string() +
            "' && env -u ZEDOVA_MODULE -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
            (folder / "config").string() + "' XDG_STATE_HOME='" + (folder / "state").string() +
            "' HOME='" + folder.string() + "' sh -c '" + replaceAll(command, "'", "'\\''") +
            "' >.stdout 2>.stderr </dev/null";
        int status = std::system(shell.c_str());
        // Shells report a child killed by a signal as 128 plus its number; doing the same here
        // means signal 11 reads as 139 whichever process died.
        int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::vector<std::string> out = linesOf(folder / ".stdout");
        std::vector<std::string> err = linesOf(folder / ".stderr");
        // Removed before the checks, or `files:` would find the two captures among the names.
        fs::remove(folder / ".stdout");
        fs::remove(folder / ".stderr");
        if (exitStatus != step.exitStatus) {
            failures += "\n    " + where + "exit " + std::to_string(exitStatus) + ", wanted " +
                        std::to_string(step.exitStatus);
        }
        // Takes the lines by value, so the const step stays as parsed and can be expanded again
        // for the message.
        auto expand = [&paths, &folder](std::vector<std::string> lines) {
            for (std::string& line : lines) {
                line = replaceAll(line, "{build}", paths.build);
                line = replaceAll(line, "{samples}", paths.samples);
                line = replaceAll(line, "{tmp}", folder.string());
            }
            return lines;
        };
        if (out != expand(step.stdoutLines)) {
            failures += "\n    " + where + "stdout was" + joined(out) + "\n    wanted" +
                        joined(expand(step.stdoutLines));
        }
        if (err != expand(step.stderrLines)) {
            failures += "\n    " + where + "stderr was" + joined(err) + "\n    wanted" +
                        joined(expand(step.stderrLines));
        }
        for (const auto& [kind, rest] : step.checks) {
            std::istringstream words(rest);
            std::string name, expected;
            words >> name >> expected;
            fs::path path = folder / name;
            if (kind == "absent") {
                if (fs::exists(path)) {
                    failures += "\n    " + where + name + " exists";
                }
            } else if (kind == "files") {
                std::vector<std::string> wanted;
                // Reads `rest` afresh, since `words` has already given up its first two names.
                for (std::istringstream all(rest); all >> name;) {
                    wanted.push_back(name);
                }
                std::vector<std::string> found;
                for (const auto& entry : fs::directory_iterator(folder)) {
                    found.push_back(entry.path().filename().string());
                }
                // Directory order is unspecified, so both lists are sorted before comparing. The
                // listing does not descend: a subfolder counts as one name.
                std::sort(wanted.begin(), wanted.end());
                std::sort(found.begin(), found.end());
                if (found != wanted) {
                    failures += "\n    " + where + "the folder holds" + joined(found);
                }
            } else if (kind == "bytes") {
                std::string actual = hexOf(readBytes(path));
                if (actual != expected) {
                    failures +=
                        "\n    " + where + name + " holds " + actual + ", wanted " + expected;
                }
            } else if (kind == "pixels") {
                // An unreadable file gives an empty digest and fills `error`, which the message
                // then shows in place of the digest.
                std::string actual = e2e::pixelDigest(path.string(), error);
                if (actual != expected) {
                    failures += "\n    " + where + name + ": pixels " +
                                (actual.empty() ? error : actual) + ", wanted " + expected;
                }
            }
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: e2e_runner SCENARIO_FOLDER ZEDOVA BUILD_FOLDER SAMPLES\n";
        return 2;
    }
    fs::path scenarios = argv[1];
    Paths paths{fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string(),
                fs::absolute(argv[4]).string()};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(scenarios)) {
        if (entry.path().extension() == ".scenario") {
            files.push_back(entry.path());
        }
    }
    // Gives the same order of results on every run, whatever order the directory lists.
    std::sort(files.begin(), files.end());
    // One folder per scenario folder, so that runners of different folders can run at once.
    fs::path kept = fs::path(paths.build) / "e2e-output" / fs::absolute(scenarios).filename();
    fs::remove_all(kept);
    int passed = 0, failed = 0;
    for (const fs::path& file : files) {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array, made anew for
        // each scenario.
        char name[] = "/tmp/zedova-e2e-XXXXXX";
        fs::path folder = mkdtemp(name);
        std::string failure = runScenario(file, folder, paths);
        std::string stem = file.stem().string();
        // Must come before the folder is removed. Passed and failed scenarios alike keep their
        // top-level images, including those made by setup lines.
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string extension = entry.path().extension().string();
            if (extension == ".png" || extension == ".jpg" || extension == ".tif") {
                fs::create_directories(kept / stem);
                fs::copy_file(entry.path(), kept / stem / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        fs::remove_all(folder);
        if (failure.empty()) {
            ++passed;
            std::cout << "PASS " << stem << "\n";
        } else {
            ++failed;
            std::cout << "FAIL " << stem << failure << "\n";
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // No scenarios at all counts as a failure, so a wrong folder cannot look like success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
