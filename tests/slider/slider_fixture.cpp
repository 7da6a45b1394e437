// Test helpers: the test window with its sliders and the message loop over a script.
#include "slider_fixture.h"

#include "slider/slider_parts.h"

#include "win16/gdi/gdi.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

namespace zedova::testing {

namespace {

// Builds a popup parent with two sliders and records what the first one tells it. play installs a
// scripted input source and pumps messages; a slider's WM_COMMAND arrives in parentProcedure,
// which questions the slider on the spot and appends a Notice to the running test through the
// pointer current. SetUp and TearDown bracket this with a count of live memory blocks and with
// class registration, so a leaked record or a surviving slider fails the test that caused it.
constexpr win16::HINSTANCE TEST_INSTANCE{0x0077};
constexpr const char* PARENT_CLASS = "SliderTestParent";
// The window procedure is a plain function, so this is its way to the test object. While it is
// null, commands go to DefWindowProc.
SliderTest* current = nullptr;

int32_t parentProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    // Commands from the second slider carry OTHER_ID and are not recorded.
    if (message == win16::WM_COMMAND && current != nullptr && int16_t(wParam) == SLIDER_ID) {
        Notice notice;
        notice.code = win16::HIWORD(lParam);
        // The value is the signed low word: 0xFF9C is read as -100.
        notice.value = int16_t(win16::LOWORD(lParam));
        notice.tick = win16::inputSource().now();
        win16::HWND slider = win16::GetDlgItem(window, SLIDER_ID);
        // Asked before the handler returns, so the answers show the slider's state during the
        // notice, not after it.
        notice.thumbPos = int16_t(win16::SendMessage(slider, SLM_GETVALUE, 1, 0));
        notice.storedValue = int16_t(win16::SendMessage(slider, SLM_GETVALUE, 0, 0));
        notice.tracking = sliderTracking;
        notice.paints = paintCount;
        if (current->askOtherToErase) {
            win16::HWND other = win16::GetDlgItem(window, OTHER_ID);
            win16::HDC context = win16::GetDC(other);
            win16::RECT area{0, 0, 20, 20};
            // Black differs from the window colour, so the pixel read afterwards tells whether the
            // erase took place.
            win16::FillRect(context, &area, win16::GetStockObject(win16::BLACK_BRUSH));
            notice.erasedOther =
                int16_t(win16::SendMessage(other, win16::WM_ERASEBKGND, uint16_t(context), 0));
            notice.otherPixel = win16::GetPixel(context, 5, 5);
            win16::ReleaseDC(other, context);
        }
        // Stored before the callback, which may destroy the slider.
        current->notices.push_back(notice);
        if (current->onNotice) {
            current->onNotice(notice);
        }
        return 0;
    }
    return win16::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

int16_t countingTrackPainter(win16::HWND window, win16::HDC context, win16::FarPtr record) {
    ++paintCount;
    return win16::callFarProc<int16_t>(defaultTrackPainter(), window, context, record);
}

void SliderTest::SetUp() {
    current = this;
    // Taken before anything is created, so TearDown can compare against a count without the
    // sliders' records.
    blocksBefore = win16::liveBlockCount();
    ASSERT_EQ(registerSliderClass(TEST_INSTANCE), 1);
    win16::WNDCLASS parentClass;
    parentClass.windowProc = &parentProcedure;
    parentClass.instance = TEST_INSTANCE;
    // Windows takes a system colour index plus one as a class background, which keeps index 0
    // apart from a null brush.
    parentClass.background = win16::HBRUSH(uint16_t(win16::COLOR_BTNFACE + 1));
    parentClass.className = PARENT_CLASS;
    win16::RegisterClass(&parentClass); // stays from the first test on
    parent = win16::CreateWindow(PARENT_CLASS, "", win16::WS_POPUP | win16::WS_VISIBLE, PARENT_X,
                                 PARENT_Y, 200, 100, win16::HWND{}, 0, TEST_INSTANCE, nullptr);
    ASSERT_NE(parent, win16::HWND{});
    slider = makeSlider(SLIDER_ID, SLIDER_X, SLIDER_Y, 114, 20);
    other = makeSlider(OTHER_ID, SLIDER_X, 60, 114, 20);
    ASSERT_NE(slider, win16::HWND{});
    ASSERT_NE(other, win16::HWND{});
}

void SliderTest::TearDown() {
    // Destroying the parent destroys its child sliders too, which has to come before their class
    // is unregistered.
    win16::DestroyWindow(parent);
    unregisterSliderClass(TEST_INSTANCE);
    // The class is gone, so no slider was left behind; every record was freed.
    EXPECT_EQ(registerSliderClass(TEST_INSTANCE), 1);
    unregisterSliderClass(TEST_INSTANCE);
    EXPECT_EQ(win16::liveBlockCount(), blocksBefore);
    EXPECT_EQ(sliderTracking, 0);
    current = nullptr;
}

win16::HWND SliderTest::makeSlider(int16_t id, int x, int y, int width, int height,
                                   uint32_t style) {
    return win16::CreateWindow("slider", "", win16::WS_CHILD | win16::WS_VISIBLE | style,
                               int16_t(x), int16_t(y), int16_t(width), int16_t(height), parent,
                               uint16_t(id), TEST_INSTANCE, nullptr);
}

SliderData SliderTest::record() const {
    // The record is copied while locked, so the caller gets a snapshot that later changes do not
    // touch.
    win16::FarPtr pointer = lockSliderData(slider);
    SliderData data = win16::readFar<SliderData>(pointer);
    unlockSliderData(slider);
    return data;
}

void SliderTest::play(const std::string& text) {
    win16::Script script;
    std::string error;
    ASSERT_TRUE(win16::parseScript(text, &script, &error)) << error;
    // Starts at the current source's time, so the script's ticks carry on from there.
    win16::ScriptedInput input(script, win16::inputSource().now());
    win16::setInputSource(&input);
    win16::clearInputFailure();
    win16::MSG message;
    // A drag runs nested inside DispatchMessage; the loop ends when GetMessage returns 0 or less.
    while (win16::GetMessage(&message, win16::HWND{}, 0, 0) > 0) {
        win16::TranslateMessage(&message);
        win16::DispatchMessage(&message);
    }
    // The input is local to this function, so it is taken out before returning.
    win16::setInputSource(nullptr);
    // Fails when messages stopped before the script was played to its end.
    EXPECT_TRUE(input.finished());
    EXPECT_EQ(input.failure(), "");
}

std::string SliderTest::at(int x, int y) {
    // For example, at(40, 10) gives "150 120": 100 + 10 + 40 and 100 + 10 + 10.
    return std::to_string(PARENT_X + SLIDER_X + x) + " " + std::to_string(PARENT_Y + SLIDER_Y + y);
}

} // namespace zedova::testing
