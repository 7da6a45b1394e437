// A reset with the live window open, in the test's own process on a platform of its own: the
// reset closes the real window, and a run after it shows (on the platform's screen and in the X
// window) what a run on a fresh platform shows; a reset while a run holds the platform is
// refused and leaves the window open. Every wait is for the X display to show a state, bounded.
#include "live_driver.h"
#include "x_display.h"

#include "win16/display/live_window.h"
#include "win16/display/screen.h"
#include "win16/gdi/gdi.h"
#include "win16/platform.h"
#include "win16/user/constants.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace live_testing;

namespace {

const std::string TITLE = "Zedova live reset test";

// A window's picture: black, with a white square at its middle.
int32_t squareProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message != win16::WM_PAINT) {
        return win16::DefWindowProc(window, message, wParam, lParam);
    }
    win16::PAINTSTRUCT paint;
    const win16::HDC dc = win16::BeginPaint(window, &paint);
    win16::RECT client;
    win16::GetClientRect(window, &client);
    win16::FillRect(dc, &client, win16::HBRUSH(win16::GetStockObject(win16::BLACK_BRUSH)));
    const int16_t middleX = int16_t(client.right / 2), middleY = int16_t(client.bottom / 2);
    const win16::RECT square{int16_t(middleX - 10), int16_t(middleY - 10), int16_t(middleX + 10),
                             int16_t(middleY + 10)};
    win16::FillRect(dc, &square, win16::HBRUSH(win16::GetStockObject(win16::WHITE_BRUSH)));
    win16::EndPaint(window, &paint);
    return 0;
}

// A window of the class above at (x, y), painted; left behind, as a run that does not clean up
// leaves one.
void showSquare(int16_t x, int16_t y) {
    win16::WNDCLASS windowClass;
    windowClass.windowProc = squareProcedure;
    windowClass.className = "LiveResetSquare";
    win16::RegisterClass(&windowClass); // fails harmlessly when this platform has it
    const win16::HWND window =
        win16::CreateWindow("LiveResetSquare", "", win16::WS_POPUP | win16::WS_VISIBLE, x, y, 120,
                            90, win16::HWND{}, 0, win16::HINSTANCE{}, nullptr);
    ASSERT_TRUE(win16::IsWindow(window));
    win16::UpdateWindow(window);
}

class LiveReset : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests run under xvfb-run (see ctest)";
        ASSERT_EQ(win16::installPlatform(&own), "");
    }
    void TearDown() override {
        win16::closeLiveWindow();
        EXPECT_EQ(win16::installPlatform(nullptr), "");
    }

    // Opens the live window over the platform's screen; its X window, or 0.
    unsigned long open() {
        const std::string error = win16::openLiveWindow(TITLE, {.scale = 1, .beep = false});
        EXPECT_EQ(error, "");
        if (!error.empty()) {
            return 0;
        }
        const unsigned long window = findWindow(TITLE);
        EXPECT_NE(window, 0u) << "the live window did not appear";
        return window;
    }

    // The platform's screen once the X window shows the same pixels (empty when it never
    // does). The window is brought up to date when the application goes idle: each look
    // empties the message queue first, as a dialog's loop does.
    win16::Surface shownInTheWindow(unsigned long window) {
        const win16::Surface screen = win16::composeShownScreen();
        int x = 0, y = 0;
        if (!windowOrigin(window, &x, &y)) {
            ADD_FAILURE() << "the live window has no place on the display";
            return {};
        }
        for (int attempt = 0; attempt < 400; ++attempt) {
            win16::MSG message;
            while (win16::PeekMessage(&message, win16::HWND{}, 0, 0, win16::PM_REMOVE)) {
                win16::DispatchMessage(&message);
            }
            if (captureScreen(x, y, screen.width, screen.height).pixels == screen.pixels) {
                return screen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the X window never showed the platform's screen";
        return {};
    }

    // The X window is gone from the display (bounded: the server may serve another client's
    // request first).
    static bool goneFromTheDisplay() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (run("xdotool search --onlyvisible --name '^" + TITLE + "$' 2>/dev/null").empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    win16::Platform own;
};

// The leaving run leaves a window at one place, the measured run shows one at another.
TEST_F(LiveReset, AResetClosesTheWindowAndTheNextRunShowsWhatAFreshPlatformShows) {
    const unsigned long first = open();
    ASSERT_NE(first, 0u);
    showSquare(300, 200);
    const win16::Surface fresh = shownInTheWindow(first);
    ASSERT_GT(fresh.width, 0);
    ASSERT_EQ(own.reset(), "");
    EXPECT_TRUE(goneFromTheDisplay()) << "the reset left the live window open";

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
        const unsigned long leaving = open();
        ASSERT_NE(leaving, 0u);
        showSquare(40, 40);
        if (c.reset) {
            ASSERT_EQ(own.reset(), "");
        } else {
            win16::closeLiveWindow();
        }
        EXPECT_TRUE(goneFromTheDisplay());
        const unsigned long measured = open();
        ASSERT_NE(measured, 0u);
        showSquare(300, 200);
        const win16::Surface shown = shownInTheWindow(measured);
        ASSERT_GT(shown.width, 0);
        EXPECT_EQ(shown.pixels == fresh.pixels, c.sameAsFresh);
        ASSERT_EQ(own.reset(), "");
    }
}

TEST_F(LiveReset, AResetWhileARunHoldsThePlatformIsRefusedAndTheWindowStays) {
    const unsigned long window = open();
    ASSERT_NE(window, 0u);
    showSquare(300, 200);
    const win16::Surface before = shownInTheWindow(window);
    {
        const win16::PlatformRun run;
        ASSERT_TRUE(run.held());
        EXPECT_NE(own.reset(), "");
    }
    EXPECT_FALSE(win16::liveWindowClosed());
    EXPECT_EQ(shownInTheWindow(window).pixels, before.pixels) << "the refused reset changed it";
    ASSERT_EQ(own.reset(), "");
    EXPECT_TRUE(goneFromTheDisplay());
}

} // namespace
