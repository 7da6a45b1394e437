// The plug-in's dialog as GIMP's own filter dialogs are, in GIMP with its user interface under a
// virtual X server with a window manager: opened from the image window's Filters menu, the
// dialog alone in a window of its size, transient for that image window, over it and on the
// screen; Escape cancels it and the window goes.
#include "../e2e/test_images.h"
#include "../live/x_display.h"
#include "gimp_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace gimp_testing;
using namespace live_testing;

constexpr uint32_t CAPTION_PIXEL = 0x000080; // the dialog's active caption bar

// A window's rectangle on the root window.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

bool placeOf(unsigned long window, Place* place) {
    return windowOrigin(window, &place->x, &place->y) &&
           windowSize(window, &place->width, &place->height);
}

// The first shown window found by xdotool's search `how`, once it appears, while `gimp` runs.
// A search fails at once when a window goes away under it (a GIMP ended before): it is asked
// again, each search waiting up to 10 s for the window.
unsigned long searchWindow(const std::string& how, const Child& gimp) {
    for (int attempt = 0; attempt < 30 && running(gimp); ++attempt) {
        const unsigned long found = std::strtoul(
            run("timeout 10 xdotool search --sync --onlyvisible " + how + " 2>/dev/null | head -1")
                .c_str(),
            nullptr, 10);
        if (found != 0) {
            return found;
        }
    }
    return 0;
}

class GimpWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
    }
    // A session with a window manager on the display.
    void startSession(const std::string& name) {
        ASSERT_EQ(makeSession(name, session), "");
        windowManager = start({"/usr/bin/openbox", "--sm-disable"}, session.path("openbox"));
        ASSERT_TRUE(waitForWindowManager(60)) << "openbox did not start";
    }
    void TearDown() override {
        if (gimp.pid > 0) {
            finish(gimp, 0);
        }
        if (windowManager.pid > 0) {
            finish(windowManager, 0);
        }
    }

    Session session;
    Child windowManager;
    Child gimp;
};

TEST_F(GimpWindow, TheDialogAloneBelongsToTheImageWindowAndStaysOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startSession("window"));
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 120, 80), "");
    gimp = startInterface(session, {openImage(in), onImage("(gimp-display-new image)")});
    // GIMP's image window is titled with the image's name and its number, "in.png-1.0 (...)".
    const unsigned long imageWindow = searchWindow("--name 'in\\.png-1\\.0'", gimp);
    ASSERT_NE(imageWindow, 0u) << "no image window\n" << readFile(gimp.err);
    // Filters > Distorts > Zedova... by the keys, as a person would: the filter is the
    // submenu's last entry.
    ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(imageWindow)));
    ASSERT_TRUE(xdotool("key --delay 150 alt+r d End Return"));
    const unsigned long dialog = searchWindow("--class zedova-gimp", gimp);
    ASSERT_NE(dialog, 0u) << "no dialog window\n" << readFile(gimp.err);

    EXPECT_EQ(transientFor(dialog), imageWindow);
    EXPECT_EQ(run("xprop -id " + std::to_string(dialog) + " _NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG\n");
    EXPECT_NE(run("xprop -id " + std::to_string(dialog) + " WM_NAME").find("\"Zedova - in.png-1\""),
              std::string::npos);

    // Sized to the dialog: the module's caption bar runs along the window's top, across all of
    // it but the dialog's frame (a window with the screen around the dialog would show the
    // screen's desktop there).
    Place shown;
    ASSERT_TRUE(placeOf(dialog, &shown));
    EXPECT_LT(shown.width, 640);
    EXPECT_LT(shown.height, 480);
    const bool captionAlong = waitForScreen(
        shown.x, shown.y, shown.width, 12,
        [](const win16::Surface& top) {
            for (int y = 0; y < top.height; ++y) {
                int run = 0;
                for (int x = 0; x < top.width; ++x) {
                    run += top.at(x, y) == CAPTION_PIXEL;
                }
                if (run >= top.width - 12) {
                    return true;
                }
            }
            return false;
        },
        1200, std::chrono::milliseconds(50), [this] { return running(gimp); });
    EXPECT_TRUE(captionAlong) << "the window does not show the dialog alone";

    // On the screen, and over the image window (centred on it, give or take the window
    // manager's frame).
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(displaySize(&screenWidth, &screenHeight));
    ASSERT_TRUE(placeOf(dialog, &shown));
    EXPECT_GE(shown.x, 0);
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.x + shown.width, screenWidth);
    EXPECT_LE(shown.y + shown.height, screenHeight);
    Place image;
    ASSERT_TRUE(placeOf(imageWindow, &image));
    EXPECT_NEAR(shown.x + shown.width / 2, image.x + image.width / 2, 40);
    EXPECT_NEAR(shown.y + shown.height / 2, image.y + image.height / 2, 40);

    // Escape is the dialog's Cancel: the window goes, GIMP stays.
    ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(dialog)));
    ASSERT_TRUE(xdotool("key Escape"));
    int status = 0;
    run("timeout 60 sh -c 'while xdotool search --onlyvisible --class zedova-gimp "
        ">/dev/null 2>&1; do sleep 0.1; done'",
        &status);
    EXPECT_EQ(status, 0) << "the dialog's window stayed";
    EXPECT_TRUE(running(gimp));
}

// Filters > Distorts > About Zedova... (the entry above the filter): the module's About box
// alone, over the image window; a click on it ends the call.
TEST_F(GimpWindow, AboutFromTheMenuShowsTheBoxOverTheImageWindow) {
    ASSERT_NO_FATAL_FAILURE(startSession("window-about"));
    // A name of its own: the image window of the case before may not have left the display.
    const std::string in = session.path("about.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 120, 80), "");
    gimp = startInterface(session, {openImage(in), onImage("(gimp-display-new image)")});
    const unsigned long imageWindow = searchWindow("--name 'about\\.png-1\\.0'", gimp);
    ASSERT_NE(imageWindow, 0u) << "no image window\n" << readFile(gimp.err);
    ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(imageWindow)));
    ASSERT_TRUE(xdotool("key --delay 150 alt+r d End Up Return"));
    const unsigned long box = searchWindow("--class zedova-gimp", gimp);
    ASSERT_NE(box, 0u) << "no About window\n" << readFile(gimp.err);
    EXPECT_EQ(transientFor(box), imageWindow);
    Place shown;
    ASSERT_TRUE(placeOf(box, &shown));
    EXPECT_LT(shown.width, 640);
    EXPECT_LT(shown.height, 480);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(shown.x + shown.width / 2) + " " +
                        std::to_string(shown.y + shown.height / 2) + " click 1"));
    int status = 0;
    run("timeout 60 sh -c 'while xdotool search --onlyvisible --class zedova-gimp "
        ">/dev/null 2>&1; do sleep 0.1; done'",
        &status);
    EXPECT_EQ(status, 0) << "the About box's window stayed";
}

} // namespace
