// Test helpers: a slider in a test window, scripted input played through a message loop, the
// notifications the parent received, and the slider's record as it stands.
#pragma once

#include "slider/slider.h"
#include "slider/slider_data.h"

#include "win16/display/scripted_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedova::testing {

// One WM_COMMAND the parent received, with what the slider said when it came.
struct Notice {
    uint16_t code = 0;
    int16_t value = 0;
    uint32_t tick = 0;        // the virtual clock then [ms]
    int16_t thumbPos = 0;     // SLM_GETVALUE 1 inside the handler
    int16_t storedValue = 0;  // SLM_GETVALUE 0 inside the handler
    uint16_t tracking = 0;    // sliderTracking inside the handler
    int16_t erasedOther = -1; // WM_ERASEBKGND's answer from another slider, when asked
    uint32_t otherPixel = 0;  // a pixel of that slider after it, painted black before
    int paints = 0;           // paintCount then
};

// Calls of countingTrackPainter so far.
inline int paintCount = 0;
// A track painter that counts its calls and draws as the default one does.
int16_t countingTrackPainter(win16::HWND window, win16::HDC context, win16::FarPtr record);

constexpr int16_t SLIDER_ID = 300;
constexpr int16_t OTHER_ID = 301;
constexpr int PARENT_X = 100; // the parent's client area on the screen
constexpr int PARENT_Y = 100;
constexpr int SLIDER_X = 10; // the slider in the parent's client area
constexpr int SLIDER_Y = 10;

// A popup parent (no frame, so its client area starts at PARENT_X, PARENT_Y) holding one
// slider of `width` x `height` pixels, and a second slider below it for the erase checks.
class SliderTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Plays `script` (screen positions) until the input ends, dispatching every message.
    void play(const std::string& script);
    // "X Y" in screen pixels of the point `x`, `y` of the slider's client area.
    static std::string at(int x, int y);

    win16::HWND makeSlider(int16_t id, int x, int y, int width, int height, uint32_t style = 0);
    SliderData record() const;

    win16::HWND parent{};
    win16::HWND slider{};
    win16::HWND other{};
    std::vector<Notice> notices;
    bool askOtherToErase = false;
    std::function<void(const Notice&)> onNotice; // runs inside the parent's handler
    uint32_t blocksBefore = 0;
};

} // namespace zedova::testing
