// `zedova apply --dialog` in the live window under a virtual X server: the parameters dialog
// driven by real X input gives the same image as `zedova apply` with the same values, and
// closing the window cancels the run.
#include "live_driver.h"
#include "x_display.h"

#include "win16/display/png_writer.h"
#include "win16/user/dialog_template.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

using namespace live_testing;

namespace {

namespace fs = std::filesystem;

const std::string ZEDOVA = ZEDOVA_BUILD_DIR "/zedova";
const std::string SAMPLE = ZEDOVA_SOURCE_DIR "/samples/chelsea.png";
constexpr uint32_t CAPTION_PIXEL = 0x000080; // an active caption bar

// The parameters dialog's controls in dialog units (its template): centres and extents.
struct Place {
    int x, y;
};
constexpr Place AMOUNT_SLIDER_CENTRE{44, 26};
constexpr int AMOUNT_SLIDER_RIGHT = 84;
constexpr Place RIDGES_EDIT_CENTRE{54, 42};
constexpr Place OK_CENTRE{136, 11};

class LiveApply : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
        folder = fs::path(ZEDOVA_BUILD_DIR "/tests/live") /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Kept values of its own, none read from the user's former place either.
        const std::string state = "XDG_STATE_HOME=" + (folder / "state").string();
        const std::string config = "XDG_CONFIG_HOME=" + (folder / "config").string();
        std::vector<std::string> environment = {state, config};
        if (!stopAt().empty()) {
            environment.push_back("ZEDOVA_TEST_STOP_AT=" + stopAt());
        }
        zedova = start(
            {ZEDOVA, "apply", input(), (folder / "dialog.png").string(), "--dialog", "--quiet"},
            (folder / "zedova").string(), environment);
        window = findWindow("Zedova");
        ASSERT_NE(window, 0u) << readFile(zedova.err);
        ASSERT_TRUE(windowOrigin(window, &originX, &originY));
        ASSERT_TRUE(findDialog()) << "no dialog caption on the X display; " << readFile(zedova.err);
    }
    void TearDown() override {
        if (zedova.pid > 0) {
            finish(zedova, 0);
        }
    }
    // The image to filter, made in `folder` if need be.
    virtual std::string input() { return SAMPLE; }
    // Where the program stops itself (SIGSTOP) while it writes its output, if anywhere.
    virtual std::string stopAt() { return ""; }

    // The dialog's client origin: below the first caption bar under the main window's own,
    // at its left end. Waits for it to be drawn.
    bool findDialog() {
        const auto shows = [this](const win16::Surface& screen) {
            int top = -1;
            for (int y = 30; y < screen.height && top < 0; ++y) {
                int run = 0;
                for (int x = 0; x < screen.width; ++x) {
                    run = screen.at(x, y) == CAPTION_PIXEL ? run + 1 : 0;
                    if (run == 100) {
                        top = y;
                        clientLeft = x - 99;
                        break;
                    }
                }
            }
            if (top < 0) {
                return false;
            }
            int bottom = top;
            while (bottom + 1 < screen.height &&
                   screen.at(clientLeft, bottom + 1) == CAPTION_PIXEL) {
                ++bottom;
            }
            clientTop = bottom + 1;
            captionTop = top;
            return true;
        };
        return waitForScreen(originX, originY, 640, 480, shows, 400, std::chrono::milliseconds(50),
                             [this] { return running(zedova); });
    }

    // xdotool's absolute position of a place in dialog units, plus `dx` pixels across.
    std::string at(Place place, int dx = 0) const {
        int x = originX + clientLeft + win16::dialogUnitsToPixelsX(place.x) + dx;
        int y = originY + clientTop + win16::dialogUnitsToPixelsY(place.y);
        return std::to_string(x) + " " + std::to_string(y);
    }

    // Lets the program catch up: returns once the window's picture has stopped changing
    // (or after a few seconds, when something keeps drawing).
    win16::Surface settled() const { return settledScreen(originX, originY, 640, 480, 60); }

    std::string read(const std::string& name) const { return readFile((folder / name).string()); }

    fs::path folder;
    Child zedova;
    unsigned long window = 0;
    int originX = 0, originY = 0;
    int clientLeft = 0, clientTop = 0;
    int captionTop = 0; // the dialog's caption bar's top row
};

TEST_F(LiveApply, DialogValuesFilterLikeApply) {
    // The Amount slider dragged past its right end (its maximum, 100), held, released there.
    const int beyond = win16::dialogUnitsToPixelsX(AMOUNT_SLIDER_RIGHT - AMOUNT_SLIDER_CENTRE.x);
    ASSERT_TRUE(xdotool("mousemove " + at(AMOUNT_SLIDER_CENTRE) + " mousedown 1"));
    settled();
    ASSERT_TRUE(xdotool("mousemove " + at(AMOUNT_SLIDER_CENTRE, beyond / 2)));
    settled();
    ASSERT_TRUE(xdotool("mousemove " + at(AMOUNT_SLIDER_CENTRE, beyond + 40)));
    settled();
    ASSERT_TRUE(xdotool("mouseup 1"));
    // Ridges typed over: all of its text selected, then 7.
    ASSERT_TRUE(xdotool("mousemove " + at(RIDGES_EDIT_CENTRE) + " click 1"));
    ASSERT_TRUE(xdotool("key ctrl+a"));
    ASSERT_TRUE(xdotool("type 7"));
    win16::Surface shown = settled();
    EXPECT_EQ(win16::writePng((folder / "x_display.png").string(), shown), ""); // checked by eye

    ASSERT_TRUE(xdotool("mousemove " + at(OK_CENTRE) + " click 1"));
    ASSERT_EQ(finish(zedova, 60), 0) << read("zedova.err");

    // The kept record: amount, ridges, mode, 16-bit little-endian each.
    const std::string kept = read("state/zedova/parameters");
    ASSERT_EQ(kept.size(), 6u);
    auto field = [&kept](int i) {
        return int16_t(uint8_t(kept[2 * i]) | uint8_t(kept[2 * i + 1]) << 8);
    };
    EXPECT_EQ(field(0), 100);
    EXPECT_EQ(field(1), 7);
    const char* modes[] = {"around", "out", "pond"};
    ASSERT_TRUE(field(2) >= 0 && field(2) <= 2);

    const std::string flags = (folder / "flags.png").string();
    int status = 0;
    run("XDG_STATE_HOME='" + (folder / "other").string() + "' '" + ZEDOVA + "' apply '" + SAMPLE +
            "' '" + flags + "' --amount 100 --ridges 7 --mode " + modes[field(2)] + " --quiet",
        &status);
    ASSERT_EQ(status, 0);
    const std::string fromDialog = read("dialog.png");
    EXPECT_FALSE(fromDialog.empty());
    EXPECT_TRUE(fromDialog == read("flags.png")) << "the dialog's image differs from apply's";
}

// An image of one colour; the run stops itself as the filter starts, after the dialog has
// closed, so the screen can be seen while the image is filtered however fast the filter is.
class LiveApplyLarge : public LiveApply {
  protected:
    static constexpr uint32_t IMAGE_PIXEL = 0x2080C0;
    std::string input() override {
        const std::string path = (folder / "large.png").string();
        EXPECT_EQ(win16::writePng(path, win16::Surface(5000, 3600, IMAGE_PIXEL)), "");
        return path;
    }
    std::string stopAt() override { return "filtering"; }
};

TEST_F(LiveApplyLarge, TheClosedDialogLeavesTheScreenWhileTheImageIsFiltered) {
    win16::Surface before = settled();
    const int x = clientLeft + 50;
    ASSERT_EQ(before.at(x, captionTop), CAPTION_PIXEL);
    ASSERT_TRUE(xdotool("mousemove " + at(OK_CENTRE) + " click 1"));
    // Where the dialog's caption was, the main window's picture of the image shows again
    // before the run ends (the live window closes with it). Bounded generously (a minute).
    const bool mainWindowShown = waitForScreen(
        originX, originY, 640, 480,
        [&](const win16::Surface& screen) {
            return screen.width > x && screen.at(x, captionTop) == IMAGE_PIXEL;
        },
        12000, std::chrono::milliseconds(5), [this] { return running(zedova); });
    EXPECT_TRUE(mainWindowShown) << "the closed dialog stayed on the screen";
    kill(zedova.pid, SIGCONT);
    EXPECT_EQ(finish(zedova, 60), 0) << read("zedova.err");
}

// --dialog-alone: the window is the dialog's size and shows the dialog, its caption bar along
// the top; OK (Enter) filters as usual.
TEST(LiveApplyAlone, TheDialogAloneInAWindowOfItsSize) {
    ASSERT_TRUE(std::getenv("DISPLAY"));
    const fs::path folder = fs::path(ZEDOVA_BUILD_DIR "/tests/live/dialog_alone");
    fs::remove_all(folder);
    fs::create_directories(folder);
    Child zedova = start({ZEDOVA, "apply", SAMPLE, (folder / "out.png").string(), "--dialog",
                          "--dialog-alone", "--quiet"},
                         (folder / "zedova").string(),
                         {"XDG_STATE_HOME=" + (folder / "state").string(),
                          "XDG_CONFIG_HOME=" + (folder / "config").string()});
    const unsigned long window = findWindow("Zedova");
    ASSERT_NE(window, 0u) << readFile(zedova.err);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(windowOrigin(window, &x, &y));
    ASSERT_TRUE(windowSize(window, &width, &height));
    EXPECT_LT(width, 640);
    EXPECT_LT(height, 480);
    const bool captionAlong = waitForScreen(
        x, y, width, 12,
        [](const win16::Surface& top) {
            for (int row = 0; row < top.height; ++row) {
                int run = 0;
                for (int column = 0; column < top.width; ++column) {
                    run += top.at(column, row) == CAPTION_PIXEL;
                }
                if (run >= top.width - 12) {
                    return true;
                }
            }
            return false;
        },
        400, std::chrono::milliseconds(50), [&zedova] { return running(zedova); });
    EXPECT_TRUE(captionAlong) << "the window does not show the dialog alone";
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_EQ(finish(zedova, 120), 0) << readFile(zedova.err);
    EXPECT_TRUE(fs::exists(folder / "out.png"));
}

TEST_F(LiveApply, ClosingTheWindowCancelsTheRun) {
    ASSERT_TRUE(askToClose(window));
    EXPECT_EQ(finish(zedova, 30), 1);
    EXPECT_NE(read("zedova.err").find("cancelled; nothing written"), std::string::npos)
        << read("zedova.err");
    EXPECT_FALSE(fs::exists(folder / "dialog.png"));
    EXPECT_FALSE(fs::exists(folder / "state/zedova/parameters"));
}

} // namespace

namespace {

// Where no live window can be had, the dialog says why and nothing is written.
TEST(LiveApplyChoice, WithoutALiveWindowTheDialogSaysWhy) {
    struct Case {
        const char* environment;
        const char* options;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY", "--dialog", 2,
         "zedova: --dialog needs a display, but neither DISPLAY nor WAYLAND_DISPLAY is set; give "
         "--script FILE to run it headless (see zedova help apply)\n"},
        {"-u WAYLAND_DISPLAY DISPLAY=:9876", "--dialog", 2,
         "zedova: --dialog needs a display, but the display could not be opened (x11: "},
        {"-u WAYLAND_DISPLAY DISPLAY=:9876", "--dialog --live", 2,
         "zedova: --live: the display could not be opened (x11: "},
        {"", "--dialog --headless", 2,
         "zedova: --headless needs --script FILE: only a script can answer a headless dialog "
         "(see zedova help apply)\n"},
        {"", "--dialog --live --script any.txt", 2,
         "zedova: --live does not go with --script: a script runs the dialog headless (see "
         "zedova help apply)\n"},
        {"", "--live", 2,
         "zedova: --script, --screenshot, --live and --headless go with --dialog (see zedova "
         "help apply)\n"},
    };
    const fs::path folder = ZEDOVA_BUILD_DIR "/tests/live/choice";
    fs::create_directories(folder);
    const std::string output = (folder / "out.png").string();
    for (const Case& c : cases) {
        int status = 0;
        std::string err = run("env " + std::string(c.environment) + " '" + ZEDOVA + "' apply '" +
                                  SAMPLE + "' '" + output + "' " + c.options + " --quiet 2>&1",
                              &status);
        EXPECT_EQ(status, c.status) << c.options;
        EXPECT_EQ(err.substr(0, std::string(c.message).size()), c.message) << c.options;
        EXPECT_FALSE(fs::exists(output)) << c.options;
    }
}

// Ctrl-C in the terminal while the dialog waits: the dialog goes with the program, exit 130.
TEST_F(LiveApply, AnInterruptWhileTheDialogIsOpenEndsTheRun) {
    ASSERT_EQ(kill(zedova.pid, SIGINT), 0);
    EXPECT_EQ(finish(zedova, 30), 130);
    EXPECT_NE(read("zedova.err").find("cancelled; nothing written"), std::string::npos)
        << read("zedova.err");
    EXPECT_FALSE(fs::exists(folder / "dialog.png"));
    EXPECT_FALSE(fs::exists(folder / "state/zedova/parameters"));
}

} // namespace
