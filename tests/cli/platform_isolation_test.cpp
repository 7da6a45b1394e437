// Runs isolated inside one process: `zedova apply --dialog` run by the command's own code twice in
// this process, on a platform of the test's own, gives after a reset the bytes the program gives
// as a fresh process (the image, the screenshot and the kept values). The run before leaves
// what a run can leave on the platform (text on the clipboard, the clock moved on); without the
// reset the second run sees it, which shows the comparison can tell.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "win16/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = ZEDOVA_BUILD_DIR "/zedova";
const std::string SAMPLE = ZEDOVA_SOURCE_DIR "/samples/chelsea.png";
const std::string MODULE = ZEDOVA_BUILD_DIR "/ZIZODAD7.so";

// Leaves "5" on the clipboard and the clock 400 ms on, then cancels (nothing written or kept).
constexpr const char* LEAVING_SCRIPT = "paste 5\nwait 400\nkey Escape\n";
// Amount "2" and then the clipboard: 2 on a fresh platform, 25 after the run above.
constexpr const char* MEASURED_SCRIPT = "key Ctrl+A\ntype 2\nkey Ctrl+V\nkey Enter\n";

std::string bytesOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What one measured run leaves: the image, the screen as the dialog closed, the kept values.
struct RunBytes {
    int status = -1;
    std::string image, screenshot, kept;
};

RunBytes bytesLeftIn(const fs::path& folder, int status) {
    return {status, bytesOf(folder / "out.png"), bytesOf(folder / "closing.png"),
            bytesOf(folder / "state" / "zedova" / "parameters")};
}

std::vector<std::string> applyArguments(const fs::path& folder, const std::string& script) {
    return {"apply", SAMPLE,         (folder / "out.png").string(),     "--dialog", "--script",
            script,  "--screenshot", (folder / "closing.png").string(), "--quiet"};
}

// A run of the command's own code in this process, with its state folders in `folder`.
int runInProcess(const fs::path& folder, const std::string& script) {
    fs::create_directories(folder);
    setenv("ZEDOVA_MODULE", MODULE.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    core::CommandLine line;
    if (!core::parseCommandLine(applyArguments(folder, script), line).empty()) {
        return -1;
    }
    return core::runApply(line);
}

// The variables the runs in this process change, given back as they were.
class SavedEnvironment {
  public:
    SavedEnvironment() {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            values.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i]) {
                setenv(NAMES[i], values[i]->c_str(), 1);
            } else {
                unsetenv(NAMES[i]);
            }
        }
    }

  private:
    static constexpr const char* NAMES[] = {"ZEDOVA_MODULE", "XDG_STATE_HOME", "XDG_CONFIG_HOME",
                                            "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::optional<std::string>> values;
};

class PlatformIsolation : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::path(ZEDOVA_BUILD_DIR) / "tests" / "platform-isolation" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        leaving = (folder / "leaving.script").string();
        measured = (folder / "measured.script").string();
        std::ofstream(leaving) << LEAVING_SCRIPT;
        std::ofstream(measured) << MEASURED_SCRIPT;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(win16::installPlatform(&own), "");
    }
    void TearDown() override { EXPECT_EQ(win16::installPlatform(nullptr), ""); }

    // The measured run as the program, a process of its own.
    RunBytes inFreshProcess() {
        const fs::path run = folder / "process";
        fs::create_directories(run);
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ZEDOVA_MODULE='" + MODULE +
                              "' XDG_STATE_HOME='" + (run / "state").string() +
                              "' XDG_CONFIG_HOME='" + (run / "config").string() + "' '" + PROGRAM +
                              "'";
        for (const std::string& argument : applyArguments(run, measured)) {
            command += " '" + argument + "'";
        }
        const int status =
            std::system((command + " 2>'" + (run / "stderr.txt").string() + "'").c_str());
        return bytesLeftIn(run, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    SavedEnvironment saved;
    fs::path folder;
    std::string leaving, measured;
    win16::Platform own;
};

TEST_F(PlatformIsolation, AResetBetweenRunsGivesTheBytesOfAFreshProcess) {
    const RunBytes fresh = inFreshProcess();
    ASSERT_EQ(fresh.status, 0) << bytesOf(folder / "process" / "stderr.txt");
    ASSERT_FALSE(fresh.image.empty());
    ASSERT_FALSE(fresh.screenshot.empty());
    ASSERT_EQ(fresh.kept.substr(0, 2), std::string("\x02\x00", 2)); // amount 2, little-endian

    const struct {
        const char* name;
        bool reset;
        bool sameAsFresh;
    } cases[] = {
        {"with a reset between", true, true},
        {"without one", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path runs = folder / (c.reset ? "reset" : "kept");
        ASSERT_EQ(runInProcess(runs / "leaving", leaving), 1) << "the leaving run is a Cancel";
        ASSERT_FALSE(fs::exists(runs / "leaving" / "out.png"));
        if (c.reset) {
            ASSERT_EQ(own.reset(), "");
        }
        const RunBytes second =
            bytesLeftIn(runs / "measured", runInProcess(runs / "measured", measured));
        EXPECT_EQ(second.status, 0);
        EXPECT_EQ(second.image == fresh.image, c.sameAsFresh);
        EXPECT_EQ(second.screenshot == fresh.screenshot, c.sameAsFresh);
        EXPECT_EQ(second.kept == fresh.kept, c.sameAsFresh);
        ASSERT_EQ(own.reset(), ""); // the next case starts fresh
    }
}

} // namespace
