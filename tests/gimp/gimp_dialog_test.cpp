// plug-in-zedova run interactively from GIMP under a virtual X server: the module's dialog in
// the live window starts from the last values; OK filters with the dialog's values and keeps
// them, Cancel leaves the image and the last values as they were.
#include "../e2e/test_images.h"
#include "../live/x_display.h"
#include "gimp_session.h"

#include "win16/user/dialog_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace gimp_testing;
using namespace live_testing;

constexpr const char* SUCCEEDED = "batch command executed successfully";
constexpr uint32_t CAPTION_PIXEL = 0x000080; // an active caption bar

// Places in the parameters dialog's template, in dialog units.
struct Place {
    int x, y;
};
constexpr Place OK_CENTRE{136, 11};
constexpr Place CANCEL_CENTRE{136, 29};
constexpr Place AROUND_CENTRE_BUTTON{110, 75};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The plug-in's live window and, in it, the parameters dialog once it is drawn.
class GimpDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
    }
    void TearDown() override {
        if (gimp.pid > 0) {
            finish(gimp, 0);
        }
    }

    // Waits (GIMP's start-up and the plug-in's) for the live window.
    bool waitForWindow() {
        for (int attempt = 0; attempt < 30 && window == 0 && running(gimp); ++attempt) {
            // By its class: under GIMP's UTF-8 locale the title is a UTF8_STRING, which
            // xdotool's name search passes over. Each search waits up to 10 s.
            window = std::strtoul(
                run("timeout 10 xdotool search --sync --onlyvisible --class zedova-gimp "
                    "2>/dev/null")
                    .c_str(),
                nullptr, 10);
        }
        return window != 0 && windowOrigin(window, &originX, &originY) &&
               windowSize(window, &width, &height);
    }

    // Waits for the live window and the parameters dialog in it.
    bool waitForDialog() {
        if (!waitForWindow()) {
            return false;
        }
        // The dialog alone fills the window: its client area is below the first caption bar.
        for (int attempt = 0; attempt < 1200 && running(gimp); ++attempt) {
            // The window follows the dialog once shown, and a window manager may move it.
            windowOrigin(window, &originX, &originY);
            windowSize(window, &width, &height);
            const win16::Surface screen = captureScreen(originX, originY, width, height);
            for (int y = 0; y < screen.height; ++y) {
                int run = 0;
                for (int x = 0; x < screen.width; ++x) {
                    run = screen.at(x, y) == CAPTION_PIXEL ? run + 1 : 0;
                    if (run == 100) {
                        clientLeft = x - 99;
                        int bottom = y;
                        while (bottom + 1 < screen.height &&
                               screen.at(clientLeft, bottom + 1) == CAPTION_PIXEL) {
                            ++bottom;
                        }
                        clientTop = bottom + 1;
                        settledScreen(originX, originY, width, height, 60);
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool click(Place place) {
        windowOrigin(window, &originX, &originY); // the dialog's place in the window stays
        const int x = originX + clientLeft + win16::dialogUnitsToPixelsX(place.x);
        const int y = originY + clientTop + win16::dialogUnitsToPixelsY(place.y);
        // Into the window at its corner first: the press then follows a motion inside it.
        const bool done =
            xdotool("mousemove " + std::to_string(originX + 2) + " " + std::to_string(originY + 2) +
                    " mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        settledScreen(originX, originY, width, height, 60);
        return done;
    }

    // How many columns differ between two captures of one size. The edit box's caret blinks
    // meanwhile, which changes a bar a few pixels wide and proves nothing of a click.
    static int changedColumns(const win16::Surface& before, const win16::Surface& after) {
        int first = after.width, last = -1;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                if (before.at(x, y) != after.at(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return last < first ? 0 : last - first + 1;
    }
    static constexpr int CARET_COLUMNS = 3; // the bar at the live window's largest scale

    // A click whose effect shows: the dialog redrawn (a radio button chosen) or the window gone
    // (OK, Cancel). A press that the X server took before the window could see it (a busy
    // machine, a window manager's focus change) is sent again, never more than a few times.
    bool clickSeen(Place place) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const win16::Surface before = captureScreen(originX, originY, width, height);
            if (!click(place)) {
                return false;
            }
            if (!running(gimp) || !visible()) {
                return true;
            }
            const win16::Surface after = captureScreen(originX, originY, width, height);
            if (after.width != before.width || after.height != before.height ||
                changedColumns(before, after) > CARET_COLUMNS) {
                return true;
            }
        }
        return false;
    }

    bool visible() {
        return !run("xdotool search --onlyvisible --class zedova-gimp 2>/dev/null").empty();
    }

    // A first run leaves mode 1, amount 40, ridges 9, nearest as the last values; then the
    // dialog on a fresh copy of `in`, its result saved as `shown`, and a repeat saved as
    // repeated.png.
    void startDialogBatch(const std::string& in, const std::string& shown) {
        gimp = startBatch(session,
                          {openImage(in), onImage(filterCall("RUN-NONINTERACTIVE", 1, 40, 9, 0)),
                           "(gimp-image-delete (vector-ref (cadr (gimp-image-list)) 0))",
                           openImage(in), onImage(filterCall("RUN-INTERACTIVE", 2, 0, 1, 1)),
                           onImage(savePng("drawable", session.path(shown))),
                           onImage(filterCall("RUN-WITH-LAST-VALS", 2, 0, 1, 1)),
                           onImage(savePng("drawable", session.path("repeated.png")))});
    }

    Session session;
    Child gimp;
    unsigned long window = 0;
    int originX = 0, originY = 0, width = 0, height = 0, clientLeft = 0, clientTop = 0;
};

TEST_F(GimpDialog, OkFiltersWithTheDialogsValuesStartingFromTheLastOnes) {
    ASSERT_EQ(makeSession("dialog-ok", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 120, 80), "");
    // The dialog starts from the first run's values; the mode is changed to "Around center".
    startDialogBatch(in, "dialog.png");
    ASSERT_TRUE(waitForDialog()) << "no dialog on the X display\n" << finishBatch(gimp, 0).output;
    ASSERT_TRUE(clickSeen(AROUND_CENTRE_BUTTON));
    ASSERT_TRUE(clickSeen(OK_CENTRE));
    const BatchRun run = finishBatch(gimp);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(occurrences(run.output, SUCCEEDED), 8u) << run.output;

    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"),
                          {"--mode", "around", "--amount", "40", "--ridges", "9", "--interpolation",
                           "nearest"}),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("dialog.png")), "");
    // The dialog's values became the last values: the repeat filters the result again.
    ASSERT_EQ(zedovaApply(session, session.path("apply.png"), session.path("twice.png"),
                          {"--mode", "around", "--amount", "40", "--ridges", "9", "--interpolation",
                           "nearest"}),
              "");
    EXPECT_EQ(comparePixels(session.path("twice.png"), session.path("repeated.png")), "");
}

// GIMP_PDB_CANCEL reaches Script-Fu as a plain return, so the test sees what the status
// means: nothing filtered, and the dialog's values not kept.
TEST_F(GimpDialog, CancelLeavesTheImageAndTheLastValues) {
    ASSERT_EQ(makeSession("dialog-cancel", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 120, 80), "");
    startDialogBatch(in, "after.png");
    ASSERT_TRUE(waitForDialog()) << "no dialog on the X display\n" << finishBatch(gimp, 0).output;
    ASSERT_TRUE(clickSeen(AROUND_CENTRE_BUTTON));
    ASSERT_TRUE(clickSeen(CANCEL_CENTRE));
    const BatchRun run = finishBatch(gimp);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(occurrences(run.output, SUCCEEDED), 8u) << run.output;
    EXPECT_EQ(comparePixels(in, session.path("after.png")), "");
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"),
                          {"--mode", "out", "--amount", "40", "--ridges", "9", "--interpolation",
                           "nearest"}),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("repeated.png")), "");
}

// The second procedure shows the module's About box alone in the window; a click on it ends
// the call.
TEST_F(GimpDialog, AboutShowsTheBoxUntilItIsClicked) {
    ASSERT_EQ(makeSession("about", session), "");
    gimp = startBatch(session, {"(plug-in-zedova-about RUN-INTERACTIVE)"});
    ASSERT_TRUE(waitForWindow()) << finishBatch(gimp, 0).output;
    // The box's black frame at the window's left edge, along its middle row, once it is drawn
    // (the window shows the box alone, nothing of the screen around it).
    const bool shown = waitForScreen(
        originX, originY + height / 2, 4, 1,
        [](const win16::Surface& row) { return row.width > 0 && row.pixels.front() == 0; }, 1200,
        std::chrono::milliseconds(50), [this] { return running(gimp); });
    ASSERT_TRUE(shown) << "no About box on the X display";
    EXPECT_LT(width, 640);
    EXPECT_LT(height, 480);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(originX + width / 2) + " " +
                        std::to_string(originY + height / 2) + " click 1"));
    const BatchRun run = finishBatch(gimp);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(occurrences(run.output, SUCCEEDED), 1u) << run.output;
}

} // namespace
