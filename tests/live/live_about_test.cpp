// `zedova about` in the live window: a real click on the box closes it, and so does closing
// the window; a beep there is a short, quiet tone, and --no-beep silences it.
#include "live_driver.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace live_testing;

namespace {

namespace fs = std::filesystem;

const std::string ZEDOVA = ZEDOVA_BUILD_DIR "/zedova";
// The box is white on the main window's white: along the screen's middle row it shows as
// black (its frame) right of the main window's blank client area, which must be painted
// white first (a window not yet painted is black).
constexpr int ROW = 240, CLIENT_LEFT = 100, BOX_SEARCH_RIGHT = 320;

class AboutInTheLiveWindow : public ::testing::Test {
  protected:
    void startAbout(const std::string& name, const std::vector<std::string>& options,
                    const std::vector<std::string>& environment) {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
        folder = fs::path(ZEDOVA_BUILD_DIR "/tests/live/about") / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<std::string> arguments = {ZEDOVA, "about"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        zedova = start(arguments, (folder / "zedova").string(), environment);
        window = findWindow("Zedova");
        ASSERT_NE(window, 0u) << readFile(zedova.err);
        ASSERT_TRUE(windowOrigin(window, &originX, &originY));
    }
    void TearDown() override {
        if (zedova.pid > 0) {
            finish(zedova, 0);
        }
    }
    // Waits for the box to be shown in the middle of the screen.
    bool boxShown() const {
        return waitForScreen(
            originX + CLIENT_LEFT, originY + ROW, BOX_SEARCH_RIGHT - CLIENT_LEFT, 1,
            [](const win16::Surface& row) {
                return row.width > 0 && row.pixels.front() == 0xFFFFFF &&
                       std::count(row.pixels.begin(), row.pixels.end(), 0u) > 0;
            },
            400, std::chrono::milliseconds(25), [this] { return running(zedova); });
    }
    bool clickTheBox() const {
        return xdotool("mousemove " + std::to_string(originX + 320) + " " +
                       std::to_string(originY + 240) + " click 1");
    }

    fs::path folder;
    Child zedova;
    unsigned long window = 0;
    int originX = 0, originY = 0;
};

class LiveAbout : public AboutInTheLiveWindow, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override { startAbout(GetParam() ? "close" : "click", {}, {}); }
};

TEST_P(LiveAbout, TheBoxCloses) {
    ASSERT_TRUE(boxShown()) << readFile(zedova.err);
    if (GetParam()) {
        ASSERT_TRUE(askToClose(window));
    } else {
        ASSERT_TRUE(clickTheBox());
    }
    EXPECT_EQ(finish(zedova, 20), 0) << readFile(zedova.err);
}

INSTANTIATE_TEST_SUITE_P(ByClickAndByClosingTheWindow, LiveAbout, ::testing::Bool());

// What SDL's disk audio driver wrote: signed 16-bit samples at the beep's 22050 a second.
struct Sound {
    size_t samples = 0;
    size_t first = 0; // the first and last sample that is not silence
    size_t last = 0;
    int peak = 0; // the largest magnitude
};

Sound soundIn(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    Sound sound;
    sound.samples = bytes.size() / 2;
    bool heard = false;
    for (size_t i = 0; i < sound.samples; ++i) {
        const int sample =
            int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
        if (sample != 0) {
            sound.first = heard ? sound.first : i;
            sound.last = i;
            sound.peak = std::max(sound.peak, std::abs(sample));
            heard = true;
        }
    }
    return sound;
}

// SDL's disk driver stands for the sound card: the beep of an Alt key no control has is
// written to a file, as it would be played.
class LiveAboutBeep : public AboutInTheLiveWindow, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        const bool silenced = GetParam();
        const std::string name = silenced ? "no-beep" : "beep";
        const std::string sound = ZEDOVA_BUILD_DIR "/tests/live/about/" + name + "/beep.raw";
        std::vector<std::string> options = {"--beeps"};
        if (silenced) {
            options.push_back("--no-beep");
        }
        startAbout(name, options, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound});
    }
};

TEST_P(LiveAboutBeep, IsAShortQuietToneUnlessSilenced) {
    const bool silenced = GetParam();
    const fs::path sound = folder / "beep.raw";
    ASSERT_TRUE(boxShown()) << readFile(zedova.err);
    ASSERT_TRUE(xdotool("key alt+q"));
    if (!silenced) {
        // The driver writes in real time: wait until the tone has been followed by silence.
        Sound heard;
        for (int i = 0; i < 500; ++i) {
            heard = soundIn(sound);
            if (heard.peak > 0 && heard.samples > heard.last + 2000) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(heard.peak, 0) << "no tone was written";
        const size_t length = heard.last - heard.first + 1;
        EXPECT_GT(length, 22050u / 10) << "about a tenth of a second";
        EXPECT_LT(length, 22050u / 5);
        EXPECT_GT(heard.peak, 32767 / 20) << "quiet, but to be heard";
        EXPECT_LT(heard.peak, 32767 / 6);
    }
    ASSERT_TRUE(clickTheBox());
    EXPECT_EQ(finish(zedova, 20), 0) << readFile(zedova.err);
    const std::string said = readFile(zedova.err);
    EXPECT_NE(said.find("beeps: 1\n"), std::string::npos) << said;
    if (silenced) {
        EXPECT_FALSE(fs::exists(sound)) << "the audio device was opened";
    }
}

INSTANTIATE_TEST_SUITE_P(SoundedAndSilenced, LiveAboutBeep, ::testing::Bool());

} // namespace
