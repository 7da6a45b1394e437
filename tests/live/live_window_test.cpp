// The live window under a virtual X server: a dialog driven by real X input through xdotool,
// what the X display shows, and closing the window from outside.
#include "live_driver.h"
#include "x_display.h"

#include "tests/support/golden.h"
#include "win16/display/live_window.h"
#include "win16/display/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace live_testing;

namespace {

const std::string DEMO = ZEDOVA_BUILD_DIR "/tests/live_dialog_demo";
const std::string TITLE = "Zedova live test";

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int middleY() const { return (top + bottom) / 2; }
};

std::map<std::string, Box> readLayout(const std::string& path) {
    std::map<std::string, Box> layout;
    std::istringstream in(readFile(path));
    std::string name;
    Box box;
    while (in >> name >> box.left >> box.top >> box.right >> box.bottom) {
        layout[name] = box;
    }
    return layout;
}

std::map<std::string, std::string> readReport(const std::string& path) {
    std::map<std::string, std::string> report;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        report[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return report;
}

using zedova::testing::readPng;

// A dialog in the live window with its controls' places known and its X window found.
class LiveDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::string(ZEDOVA_BUILD_DIR "/tests/live/") + info->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::string> arguments = {DEMO, folder + "/layout", folder + "/snapshot.png"};
        if (!scaleArgument.empty()) {
            arguments.push_back(scaleArgument);
        }
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        if (!blinkTime.empty()) {
            arguments.insert(arguments.end(), {"--blink-time", blinkTime});
        }
        demo = start(arguments, folder + "/demo", environment);
        ASSERT_TRUE(waitForFile(folder + "/layout", 20)) << readFile(demo.err);
        layout = readLayout(folder + "/layout");
        ASSERT_EQ(layout.size(), 5u);
        window = findWindow(TITLE);
        ASSERT_NE(window, 0u) << "the live window did not appear";
        ASSERT_TRUE(windowOrigin(window, &originX, &originY));
        if (alone) { // the window's corner shows the dialog's
            originX -= layout["dialog"].left * scale;
            originY -= layout["dialog"].top * scale;
        }
    }
    void TearDown() override {
        if (demo.pid > 0) {
            finish(demo, 0); // a test that failed early leaves no program behind
        }
    }

    // xdotool's absolute pointer position for a point of the virtual screen: the last window
    // pixel of the screen pixel's square, which must still map back to that screen pixel.
    std::string at(int x, int y) const {
        return std::to_string(originX + x * scale + scale - 1) + " " +
               std::to_string(originY + y * scale + scale - 1);
    }
    // The window's picture once it has stopped changing (the program has gone idle).
    win16::Surface settledPicture() const {
        return settledScreen(originX, originY, 640 * scale, 480 * scale, 100);
    }

    // Waits until the X display shows the track's mark (5 pixels wide, black) centred on `x`
    // [track pixels]: the drag's loop has sampled that position and repainted. The bound (30 s
    // of captures) is only there so that a broken program ends the test; a loaded machine is
    // well inside it.
    bool markShown(int x) const {
        const Box track = layout.at("track");
        const int scale = this->scale;
        return waitForScreen(
            originX + track.left * scale, originY + track.middleY() * scale,
            (track.right - track.left) * scale, 1,
            [x, scale](const win16::Surface& row) {
                return row.width > 0 && row.at((x - 2) * scale, 0) == 0 &&
                       row.at(x * scale, 0) == 0 && row.at((x - 3) * scale, 0) == 0xFFFFFF;
            },
            3000, std::chrono::milliseconds(10));
    }

    int scale = 1;             // of the live window, as the tests expect it
    std::string scaleArgument; // the demo's SCALE; none: the factor that fits the display
    std::vector<std::string> extraArguments;
    std::string blinkTime; // the caret's [ms]; none: the platform's
    bool alone = false;    // the dialog alone in the window (--alone)
    std::vector<std::string> environment;
    std::string folder;
    Child demo;
    std::map<std::string, Box> layout;
    unsigned long window = 0;
    int originX = 0, originY = 0;
};

// The caret blinks so slowly that it stays as it was drawn from the typing to the end of the test,
// so that the window's picture can be compared with the program's screen.
class LiveDialogSteadyCaret : public LiveDialog {
  protected:
    void SetUp() override {
        blinkTime = "65535";
        LiveDialog::SetUp();
    }
};

TEST_F(LiveDialogSteadyCaret, DragTypeAndOkAsAPersonWould) {
    const Box track = layout["track"];
    const Box edit = layout["edit"];
    const int y = track.middleY();
    const int width = track.right - track.left;
    // Down at 20 along the track, through 100, past the right end (clamped), back to 150, each
    // step seen on the X display before the next; then held still 0.3 s. The polling loop must
    // see the moves, the clock and the button coming up.
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 20, y) + " mousedown 1"));
    ASSERT_TRUE(markShown(20));
    for (int to : {100, width + 40, 150}) {
        ASSERT_TRUE(xdotool("mousemove " + at(track.left + to, y)));
        ASSERT_TRUE(markShown(std::min(to, width - 1))) << "the drag did not reach " << to;
    }
    ASSERT_TRUE(xdotool("sleep 0.3 mouseup 1"));
    ASSERT_TRUE(xdotool("mousemove " + at(edit.left + 5, edit.middleY()) + " click 1"));
    ASSERT_TRUE(xdotool("type --delay 0 'Ab 12-x'"));

    win16::Surface shown = settledPicture();
    ASSERT_EQ(shown.width, 640);
    EXPECT_EQ(win16::writePng(folder + "/x_display.png", shown), ""); // checked by eye once

    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    std::map<std::string, std::string> report = readReport(demo.out);
    EXPECT_EQ(report["result"], "1");
    EXPECT_EQ(report["text"], "Ab 12-x");
    int first = -1, last = -1, moves = 0, held = 0;
    std::istringstream(report["drag"]) >> first >> last >> moves >> held;
    EXPECT_EQ(first, 20);
    EXPECT_EQ(last, 150);
    // Every move is seen; a loaded X server may deliver one more motion on the way.
    EXPECT_GE(moves, 4);
    EXPECT_GE(held, 300) << "the tick count is not real time";
    EXPECT_LT(held, 10000);

    // What the X display showed is the composed screen the program saw at OK.
    win16::Surface composed = readPng(folder + "/snapshot.png");
    ASSERT_EQ(composed.width, 640);
    ASSERT_EQ(composed.height, 480);
    size_t differing = 0;
    for (size_t i = 0; i < composed.pixels.size(); ++i) {
        differing += composed.pixels[i] != shown.pixels[i];
    }
    EXPECT_EQ(differing, 0u) << "the window does not show the screen";
}

TEST_F(LiveDialog, ClosingTheWindowCancelsTheDialog) {
    ASSERT_TRUE(askToClose(window));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readReport(demo.out)["result"], "0");
}

TEST_F(LiveDialog, ClosingDuringADragEndsTheDragAndCancels) {
    const Box track = layout["track"];
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 30, track.middleY()) + " mousedown 1"));
    ASSERT_TRUE(markShown(30));
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 60, track.middleY())));
    ASSERT_TRUE(markShown(60));
    ASSERT_TRUE(askToClose(window));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    xdotool("mouseup 1");
    std::map<std::string, std::string> report = readReport(demo.out);
    EXPECT_EQ(report["result"], "0");
    EXPECT_EQ(report["drag"].substr(0, 6), "30 60 ");
}

// The dialog alone in a window of its size, transient for a window of the test's own.
class LiveDialogAlone : public LiveDialog {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY"));
        ASSERT_TRUE(displaySize(&displayWidth, &displayHeight));
        if (managed) {
            windowManager = start({"/usr/bin/openbox", "--sm-disable"},
                                  std::string(ZEDOVA_BUILD_DIR "/tests/live/openbox"));
            ASSERT_TRUE(waitForWindowManager(60)) << "openbox did not start";
        }
        owner =
            std::make_unique<OwnWindow>(ownerBox.left, ownerBox.top, ownerBox.right - ownerBox.left,
                                        ownerBox.bottom - ownerBox.top);
        ASSERT_NE(owner->id(), 0u);
        alone = true;
        extraArguments = {"--alone", "--transient-for", std::to_string(owner->id())};
        LiveDialog::SetUp();
    }
    void TearDown() override {
        LiveDialog::TearDown();
        owner.reset();
        if (windowManager.pid > 0) {
            finish(windowManager, 0);
        }
    }

    Box ownerBox{100, 120, 700, 520}; // on the root window [pixels]
    std::unique_ptr<OwnWindow> owner;
    int displayWidth = 0, displayHeight = 0;
    bool managed = false; // under a window manager of the test's own, which frames the windows
    Child windowManager;
};

TEST_F(LiveDialogAlone, IsTheDialogsSizeOverItsOwnerAndTakesInputThere) {
    const Box dialog = layout["dialog"];
    int width = 0, height = 0, x = 0, y = 0;
    ASSERT_TRUE(windowSize(window, &width, &height));
    ASSERT_TRUE(windowOrigin(window, &x, &y));
    EXPECT_EQ(width, dialog.right - dialog.left);
    EXPECT_EQ(height, dialog.bottom - dialog.top);
    EXPECT_EQ(transientFor(window), owner->id());
    // Centred over the owner, to a pixel of rounding.
    EXPECT_NEAR(x + width / 2, (ownerBox.left + ownerBox.right) / 2, 1);
    EXPECT_NEAR(y + height / 2, (ownerBox.top + ownerBox.bottom) / 2, 1);
    // The pointer maps to the dialog's own pixels: a drag on the track, then OK by the keys.
    const Box track = layout["track"];
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 30, track.middleY()) + " mousedown 1"));
    ASSERT_TRUE(markShown(30));
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 70, track.middleY())));
    ASSERT_TRUE(markShown(70));
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    const std::map<std::string, std::string> report = readReport(demo.out);
    EXPECT_EQ(report.at("result"), "1");
    EXPECT_EQ(report.at("drag").substr(0, 6), "30 70 ");
}

TEST_F(LiveDialogAlone, DestroyingItsOwnerCancelsTheDialog) {
    owner->destroy();
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readReport(demo.out)["result"], "0");
}

// An owner in the display's bottom-right corner: the window stays on the display.
class LiveDialogAloneInACorner : public LiveDialogAlone {
  protected:
    void SetUp() override {
        ownerBox = {900, 690, 1020, 765};
        LiveDialogAlone::SetUp();
    }
};

TEST_F(LiveDialogAloneInACorner, StaysOnTheDisplay) {
    int width = 0, height = 0, x = 0, y = 0;
    ASSERT_TRUE(windowSize(window, &width, &height));
    ASSERT_TRUE(windowOrigin(window, &x, &y));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, displayWidth);
    EXPECT_LE(y + height, displayHeight);
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
}

// A quick caret: the X display shows it turn off and on again by the program's clock alone.
class LiveDialogBlinking : public LiveDialog {
  protected:
    void SetUp() override {
        blinkTime = "120";
        LiveDialog::SetUp();
    }
};

TEST_F(LiveDialogBlinking, TheCaretBlinksAndComesBackWhole) {
    // The edit box has the focus: its client area, inside the border, as the window shows it.
    const Box edit = layout["edit"];
    const int x = originX + (edit.left + 1) * scale, y = originY + (edit.top + 1) * scale;
    const int width = (edit.right - edit.left - 2) * scale;
    const int height = (edit.bottom - edit.top - 2) * scale;
    const win16::Surface first = settledScreen(x, y, width, height, 20);
    ASSERT_GT(first.width, 0);
    // Nothing but the clock moves: the picture must change, then come back exactly. The bounds
    // (30 s of captures each) only end a broken program's test; a blink takes 0.12 s.
    win16::Surface other;
    const bool changed = waitForScreen(
        x, y, width, height,
        [&](const win16::Surface& now) {
            other = now;
            return now.width == first.width && now.pixels != first.pixels;
        },
        3000, std::chrono::milliseconds(10));
    ASSERT_TRUE(changed) << "the caret did not blink";
    const bool back = waitForScreen(
        x, y, width, height, [&](const win16::Surface& now) { return now.pixels == first.pixels; },
        3000, std::chrono::milliseconds(10));
    EXPECT_TRUE(back) << "the picture did not come back as it was";
    // The two pictures differ by the caret alone: one bar a pixel wide (a factor wide on the
    // window), inverted, the height of the font's line (12 rows), left of the empty text.
    int left = width, right = -1, top = height, bottom = -1, count = 0;
    bool inverted = true;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint32_t a = first.at(column, row), b = other.at(column, row);
            if (a != b) {
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                inverted = inverted && a == (b ^ 0xFFFFFFu);
                ++count;
            }
        }
    }
    EXPECT_EQ(right - left + 1, scale);
    EXPECT_EQ(bottom - top + 1, 12 * scale);
    EXPECT_EQ(count, 12 * scale * scale) << "not a solid bar";
    EXPECT_TRUE(inverted);
    EXPECT_LT(left, 4 * scale) << "not at the start of the empty text";
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readReport(demo.out)["result"], "0");
}

// The same under a window manager (openbox), which frames the windows and puts a frame where a
// window that it has not framed yet asked to go: the window still comes to lie centred over
// its owner's window as that lies framed on the display, and on the display, where the pointer
// reaches its controls.
class LiveDialogAloneManaged : public LiveDialogAlone {
  protected:
    void SetUp() override {
        managed = true;
        LiveDialogAlone::SetUp();
    }
    // Waits until the window's client area satisfies `placed` (x, y, width, height on the root
    // window); the bound (10 s) only ends a broken program's test.
    bool waitForPlace(const std::function<bool(int, int, int, int)>& placed) {
        int width = 0, height = 0, x = 0, y = 0;
        for (int i = 0; i < 1000; ++i) {
            if (windowSize(window, &width, &height) && windowOrigin(window, &x, &y) &&
                placed(x, y, width, height)) {
                originX = x - layout["dialog"].left * scale;
                originY = y - layout["dialog"].top * scale;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the window lies at " << x << "," << y << " (" << width << " x " << height
                      << ")";
        return false;
    }
};

TEST_F(LiveDialogAloneManaged, IsCentredOverItsFramedOwnerAndTakesInputThere) {
    int ownerX = 0, ownerY = 0;
    ASSERT_TRUE(windowOrigin(owner->id(), &ownerX, &ownerY));
    const int ownerWidth = ownerBox.right - ownerBox.left;
    const int ownerHeight = ownerBox.bottom - ownerBox.top;
    ASSERT_TRUE(waitForPlace([&](int x, int y, int width, int height) {
        return std::abs(x + width / 2 - (ownerX + ownerWidth / 2)) <= 1 &&
               std::abs(y + height / 2 - (ownerY + ownerHeight / 2)) <= 1;
    })) << "not centred over the owner at "
        << ownerX << "," << ownerY;
    const Box track = layout["track"];
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 30, track.middleY()) + " click 1"));
    ASSERT_TRUE(markShown(30));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readReport(demo.out)["drag"].substr(0, 6), "30 30 ");
}

class LiveDialogAloneManagedInACorner : public LiveDialogAloneManaged {
  protected:
    void SetUp() override {
        ownerBox = {900, 690, 1020, 765};
        LiveDialogAloneManaged::SetUp();
    }
};

TEST_F(LiveDialogAloneManagedInACorner, StaysOnTheDisplay) {
    EXPECT_TRUE(waitForPlace([this](int x, int y, int width, int height) {
        return x >= 0 && y >= 0 && x + width <= displayWidth && y + height <= displayHeight;
    }));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
}

// Under a display of 1400 x 1000 (its own ctest entry), at least twice the screen's size: the
// window starts at factor 2.
class LargeDisplayLiveDialog : public LiveDialog {
  protected:
    void SetUp() override {
        scale = 2;
        blinkTime = "65535"; // a steady caret, as LiveDialogSteadyCaret's
        LiveDialog::SetUp();
    }
};

TEST_F(LargeDisplayLiveDialog, ShowsTheScreenEnlargedAndMapsThePointerBack) {
    int width = 0, height = 0;
    ASSERT_TRUE(windowSize(window, &width, &height));
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 960);
    // The drag at the last window pixel of each screen pixel's square: the program sees the
    // screen pixels themselves.
    const Box track = layout["track"];
    const int y = track.middleY();
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 20, y) + " mousedown 1"));
    ASSERT_TRUE(markShown(20));
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 150, y)));
    ASSERT_TRUE(markShown(150));
    ASSERT_TRUE(xdotool("mouseup 1"));
    // Alt with a letter no control has beeps: silent here (no sound device), and harmless.
    ASSERT_TRUE(xdotool("key alt+q"));

    const win16::Surface shown = settledPicture();
    ASSERT_EQ(shown.width, 1280);
    EXPECT_EQ(win16::writePng(folder + "/x_display.png", shown), "");

    // Resized by hand, the window takes the largest whole factor within the size asked (and
    // the display): just short of twice the screen is factor 1, past it (1300 x 990 on this
    // 1400 x 1000 display) factor 2, and 700 x 500 factor 1 again, where the pointer is then
    // mapped. Each size differs from the one before, so each is seen to have been taken.
    struct Resize {
        int askedWidth, askedHeight, width, height;
    };
    for (const Resize r :
         {Resize{1279, 959, 640, 480}, Resize{1300, 990, 1280, 960}, Resize{700, 500, 640, 480}}) {
        ASSERT_TRUE(xdotool("windowsize " + std::to_string(window) + " " +
                            std::to_string(r.askedWidth) + " " + std::to_string(r.askedHeight)));
        bool settled = false;
        for (int i = 0; i < 500 && !settled; ++i) {
            settled = windowSize(window, &width, &height) && width == r.width && height == r.height;
            if (!settled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(settled) << "asked for " << r.askedWidth << " x " << r.askedHeight
                             << ", the window stayed at " << width << " x " << height;
    }
    // A press at track pixel 150 at factor 1 leaves the mark there (at factor 2 it would go to
    // 75), so the picture stays as it was shown.
    scale = 1;
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 150, y) + " click 1"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readFile(demo.err), "");
    std::map<std::string, std::string> report = readReport(demo.out);
    EXPECT_EQ(report["result"], "1");
    EXPECT_EQ(report["beeps"], "1");
    EXPECT_EQ(report["drag"].substr(0, 7), "20 150 ");

    // Every window pixel is its screen pixel's: the composed screen at OK, each pixel twice
    // across and twice down.
    const win16::Surface composed = readPng(folder + "/snapshot.png");
    ASSERT_EQ(composed.width, 640);
    size_t differing = 0;
    for (int py = 0; py < 960; ++py) {
        for (int px = 0; px < 1280; ++px) {
            differing += shown.at(px, py) != composed.at(px / 2, py / 2);
        }
    }
    EXPECT_EQ(differing, 0u) << "the window does not show the screen enlarged";
}

// A factor asked for is the one the window has, even where another would fit.
class LargeDisplayLiveDialogAskedForOnce : public LiveDialog {
  protected:
    void SetUp() override {
        scaleArgument = "1";
        LiveDialog::SetUp();
    }
};

TEST_F(LargeDisplayLiveDialogAskedForOnce, HasTheScreensOwnSize) {
    int width = 0, height = 0;
    ASSERT_TRUE(windowSize(window, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    const Box track = layout["track"];
    ASSERT_TRUE(xdotool("mousemove " + at(track.left + 40, track.middleY()) + " click 1"));
    ASSERT_TRUE(markShown(40));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readReport(demo.out)["drag"].substr(0, 6), "40 40 ");
}

// A factor at which the window would be larger than the display (1024 x 768 here) is reduced
// to the largest that fits, with a warning.
class LiveDialogAskedForTooMuch : public LiveDialog {
  protected:
    void SetUp() override {
        scaleArgument = "3";
        LiveDialog::SetUp();
    }
};

TEST_F(LiveDialogAskedForTooMuch, FitsTheDisplayAndSaysSo) {
    int width = 0, height = 0;
    ASSERT_TRUE(windowSize(window, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readFile(demo.err), "live_dialog_demo: warning: a scale of 3 does not fit the "
                                  "display (1024 x 768): the window is at 1\n");
}

// SDL's audio driver that plays nothing, and one that does not exist: the beep is counted and
// the dialog goes on, with nothing said.
class LiveDialogWithoutSound : public LiveDialog,
                               public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        environment = {std::string("SDL_AUDIODRIVER=") + GetParam()};
        LiveDialog::SetUp();
    }
};

TEST_P(LiveDialogWithoutSound, ABeepIsCountedAndHarmless) {
    ASSERT_TRUE(xdotool("key alt+q"));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_EQ(finish(demo, 20), 0) << readFile(demo.err);
    EXPECT_EQ(readFile(demo.err), "");
    std::map<std::string, std::string> report = readReport(demo.out);
    EXPECT_EQ(report["result"], "0");
    EXPECT_EQ(report["beeps"], "1");
}

INSTANTIATE_TEST_SUITE_P(Drivers, LiveDialogWithoutSound, ::testing::Values("dummy", "none"));

TEST(LiveWindow, WithoutADisplayTheWindowSaysWhy) {
    std::string folder = ZEDOVA_BUILD_DIR "/tests/live/no_display";
    std::filesystem::create_directories(folder);
    Child demo = start({DEMO, folder + "/layout", folder + "/snapshot.png"}, folder + "/demo",
                       {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(finish(demo, 20), 2);
    EXPECT_EQ(readFile(demo.err), "live_dialog_demo: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

} // namespace
