// `zedova apply --dialog` with the display options, run as a user runs it: --beeps prints how
// many beeps the dialog gave (the typing it refused), headless as in the live window, and
// --screen makes a larger screen on which the main window shows a large image larger.
#include "tests/support/golden.h"
#include "win16/display/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = ZEDOVA_BUILD_DIR "/zedova";
const std::string SAMPLE = ZEDOVA_SOURCE_DIR "/samples/chelsea.png";

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(ZEDOVA_BUILD_DIR) / "tests" / "display-options" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs `zedova apply IN out.png ARGUMENTS --quiet` headless in `folder`, with its own
// configuration; the exit status.
int runApply(const fs::path& folder, const std::string& input, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
                                (folder / "config").string() + "' '" + PROGRAM + "' apply '" +
                                input + "' out.png " + arguments + " --quiet 2> stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `zedova ARGUMENTS` headless in `folder`; the exit status.
int runZedova(const fs::path& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + PROGRAM + "' " +
                                arguments + " 2> stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct BeepCase {
    const char* name;
    const char* script;
    const char* options; // besides --dialog --script --beeps
    int exitStatus;
    int beeps;
};

void PrintTo(const BeepCase& c, std::ostream* out) {
    *out << c.name;
}

// The typing the dialog refuses while the user types and at OK, each answered by one beep.
const BeepCase BEEP_CASES[] = {
    {"NothingRefusedNoBeep", "type 20\nkey Enter\n", "", 0, 0},
    {"ClearingTheBoxBeeps", "key Backspace\nkey Escape\n", "", 1, 1},
    {"ALoneMinusIsQuiet", "type -\ntype 5\nkey Enter\n", "", 0, 0},
    {"ATrailingBlankBeeps", "paste \"9 \"\nkey Escape\n", "", 1, 1},
    {"TwoHundredBeepsThenOkClampsWithABeep", "type 2\ntype 0\ntype 0\nkey Enter\nkey Enter\n", "",
     0, 2},
    {"ZeroRidgesBeepsThenOkMakesItOneWithABeep",
     "key Tab\nkey Ctrl+A\ntype 0\nkey Enter\nkey Enter\n", "", 0, 2},
    {"ALoneMinusAtOkBeeps", "key Ctrl+A\ntype -\nkey Enter\nkey Escape\n", "", 1, 1},
    {"NoBeepSilencesTheLiveWindowOnlyTheCountStays", "key Backspace\nkey Escape\n", "--no-beep", 1,
     1},
};

class BeepCount : public ::testing::TestWithParam<BeepCase> {};

TEST_P(BeepCount, IsPrintedWhenTheDialogCloses) {
    const BeepCase& c = GetParam();
    const fs::path folder = freshFolder(c.name);
    std::ofstream(folder / "input.script") << c.script;
    EXPECT_EQ(runApply(folder, SAMPLE,
                       std::string("--dialog --script input.script --beeps ") + c.options),
              c.exitStatus);
    const std::string said = readText(folder / "stderr.txt");
    EXPECT_NE(said.find("beeps: " + std::to_string(c.beeps) + "\n"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Typing, BeepCount, ::testing::ValuesIn(BEEP_CASES),
                         [](const ::testing::TestParamInfo<BeepCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DisplayOptions, WithoutBeepsNothingIsPrinted) {
    const fs::path folder = freshFolder("without_beeps");
    std::ofstream(folder / "input.script") << "key Backspace\nkey Enter\nkey Escape\n";
    EXPECT_EQ(runApply(folder, SAMPLE, "--dialog --script input.script"), 1);
    EXPECT_EQ(readText(folder / "stderr.txt").find("beeps:"), std::string::npos);
}

// The extent of the pixels of colour `colour` on `screen`: its width and height.
std::pair<int, int> extentOf(const win16::Surface& screen, uint32_t colour) {
    int left = screen.width, top = screen.height, right = -1, bottom = -1;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (screen.at(x, y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {right - left + 1, bottom - top + 1};
}

TEST(DisplayOptions, TheScreenSizeIsChosenAndTheImageShownAsLargeAsItAllows) {
    // A 900 x 700 image of one colour: shrunk to fit 640 x 480, whole on 1024 x 768.
    const fs::path folder = freshFolder("screen");
    constexpr uint32_t COLOUR = 0x3060A0;
    ASSERT_EQ(win16::writePng((folder / "large.png").string(), win16::Surface(900, 700, COLOUR)),
              "");
    std::ofstream(folder / "input.script") << "key Escape\n";
    struct Case {
        const char* option;
        int width, height;
    };
    for (const Case& c : {Case{"", 640, 480}, Case{"--screen 800x600", 800, 600},
                          Case{"--screen 1024x768", 1024, 768}}) {
        SCOPED_TRACE(c.option);
        fs::remove(folder / "screen.png");
        EXPECT_EQ(runApply(folder, (folder / "large.png").string(),
                           std::string("--dialog --script input.script --screenshot screen.png ") +
                               c.option),
                  1)
            << readText(folder / "stderr.txt");
        const win16::Surface screen = zedova::testing::readPng((folder / "screen.png").string());
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        const auto [width, height] = extentOf(screen, COLOUR);
        if (c.height > 700 + 30) {
            EXPECT_EQ(width, 900);
            EXPECT_EQ(height, 700);
        } else { // fitted to the main window's client area, below its title bar
            EXPECT_LT(height, c.height);
            EXPECT_GT(height, c.height - 30);
            EXPECT_EQ(width, 900 * height / 700) << "the shape is kept";
        }
    }
}

TEST(DisplayOptions, TheAboutBoxTakesThemToo) {
    // A screen of 800 x 600; the factor and the beep only matter live, so they are taken and
    // change nothing here; Alt with a letter no control has beeps.
    const fs::path folder = freshFolder("about");
    std::ofstream(folder / "input.script") << "key Alt+Q\nkey Enter\n";
    EXPECT_EQ(runZedova(folder, "about --script input.script --screenshot about.png --screen "
                                "800x600 --scale 3 --no-beep --beeps"),
              0)
        << readText(folder / "stderr.txt");
    EXPECT_EQ(readText(folder / "stderr.txt"), "beeps: 1\n");
    const win16::Surface screen = zedova::testing::readPng((folder / "about.png").string());
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 600);
    EXPECT_EQ(runZedova(folder, "about --script input.script --scale"), 2);
    EXPECT_EQ(readText(folder / "stderr.txt"),
              "zedova: about: --scale needs a value (see zedova help about)\n");
}

TEST(DisplayOptions, ScreenAndScaleRefuseWhatTheyCannotDo) {
    const fs::path folder = freshFolder("refused");
    for (const char* option :
         {"--screen 1280x1024", "--screen 640", "--scale 0", "--scale 9", "--scale x"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(runApply(folder, SAMPLE, std::string("--dialog --script none ") + option), 2);
        EXPECT_NE(readText(folder / "stderr.txt").find(std::string(option, 7)), std::string::npos)
            << readText(folder / "stderr.txt");
    }
}

} // namespace
