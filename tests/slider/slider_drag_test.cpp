// Scripted drags on a slider: the notifications in order with their values, hold timing by the
// virtual clock, snapping, clamping at both ends, repaints, and erasing refused while tracking.
#include "slider_fixture.h"

#include "win16/kernel/far_procs.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

namespace zedova::testing {
namespace {

using win16::SendMessage;

// Plays mouse scripts on a slider and checks the notices its parent recorded. A drag is expected
// to give one or more track and hold notices and then a single release; expectWellFormedDrag
// checks that shape, codesOf reduces the list to its codes, and the tests add the values, pixels,
// ticks and paint counts of their own case. SliderDragTest puts a counting track painter on the
// slider, so a notice's paint count tells whether the slider was redrawn between two notices.
std::vector<uint16_t> codesOf(const std::vector<Notice>& notices) {
    std::vector<uint16_t> codes;
    for (const Notice& notice : notices) {
        codes.push_back(notice.code);
    }
    return codes;
}

// What every drag shares: one release, last, carrying the value of the notice before it; the
// tracking flag set for every notice but the release.
void expectWellFormedDrag(const std::vector<Notice>& notices) {
    // The checks below read the first notice and the one before the last. A failed assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_GE(notices.size(), 2u);
    ASSERT_EQ(notices.front().code, SLN_TRACK);
    for (size_t i = 0; i + 1 < notices.size(); ++i) {
        EXPECT_NE(notices[i].code, SLN_RELEASE) << "notice " << i;
        EXPECT_EQ(notices[i].tracking, 1) << "notice " << i;
    }
    EXPECT_EQ(notices.back().code, SLN_RELEASE);
    EXPECT_EQ(notices.back().tracking, 0);
    EXPECT_EQ(notices.back().value, notices[notices.size() - 2].value);
}

// Adds the counting painter to the base fixture, which supplies the windows, the script player and
// the list of notices.
class SliderDragTest : public SliderTest {
  protected:
    void SetUp() override {
        SliderTest::SetUp();
        // The counter is a global shared by the tests, so it would otherwise start from the
        // previous test's total.
        paintCount = 0;
        counting = win16::makeFarProc(&countingTrackPainter);
        // The slider must exist by now, so the base SetUp runs first. Selector 1 replaces the
        // track painter; the thumb painter is selector 0.
        SendMessage(slider, SLM_SETPAINTER, 1, int32_t(counting.raw));
    }
    void TearDown() override {
        // The base TearDown destroys the windows first, so no slider can still call the painter
        // when its far procedure is freed.
        SliderTest::TearDown();
        win16::freeFarProc(counting);
    }
    win16::FarPtr counting;
};

TEST_F(SliderDragTest, AHeldClickTracksOnceThenHoldsEveryQuarterSecond) {
    sliderSetRange(slider, 0, 100); // one pixel a value: value = pixel - 7
    {
        // Three notices more than 250 ms apart fit into 800 ms even at 260 ms each (780), and a
        // fourth would need more than 1000: hence one hold and two repeats.
        play("move " + at(40, 10) + "\ndown\nhold 800\nup\n");
        expectWellFormedDrag(notices);
        EXPECT_EQ(codesOf(notices), (std::vector<uint16_t>{SLN_TRACK, SLN_HOLD, SLN_HOLDREPEAT,
                                                           SLN_HOLDREPEAT, SLN_RELEASE}));
        EXPECT_EQ(notices[0].thumbPos, 40); // the thumb comes to the pointer
        for (size_t i = 0; i < notices.size(); ++i) {
            EXPECT_EQ(notices[i].value, 33) << "notice " << i;
        }
        // The hold timer starts at the first resting sample, just after the track notice; each
        // notice needs more than 250 ms since the last, and one loop round polls the clock 3 times.
        for (size_t i = 1; i + 1 < notices.size(); ++i) {
            uint32_t since = notices[i].tick - notices[i - 1].tick; // unsigned: across the wrap
            EXPECT_GT(since, 250u) << "notice " << i;
            EXPECT_LE(since, 260u) << "notice " << i;
        }
        // Selector 0 reads the stored value and selector 1 the thumb's pixel: 40 - 7 = 33.
        EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), 33);
        EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 40);
    }
}

// A clock of its own that wraps past 0xFFFFFFFF during the hold (the script clock cannot), and
// lets the button go at a given tick.
class WrappingClock final : public win16::InputSource {
  public:
    uint32_t poll() override {
        // A poll advances the clock by 1 ms. The test is for equality because releaseAt has
        // wrapped to a small number: with >= the button would go up at the first poll.
        if (++clock == releaseAt) {
            win16::deliverButton(false);
        }
        return clock;
    }
    // Reading the time does not advance it, so the tick recorded in a notice leaves the hold
    // timing alone.
    uint32_t now() override { return clock; }
    bool waitForInput() override { return false; }
    std::string ended() const override { return "no input"; }
    uint32_t clock = 0xFFFFFE00u;
    // The start is 512 ms before the wrap, so 800 ms later the counter stands at 288.
    uint32_t releaseAt = 0xFFFFFE00u + 800;
};

TEST_F(SliderDragTest, HoldTimingSurvivesTheTickCountWrapping) {
    sliderSetRange(slider, 0, 100);
    WrappingClock clock;
    win16::setInputSource(&clock);
    // The delivered pointer is in screen pixels, while the message sent to the slider below
    // carries the same point as client coordinates (40, 10).
    win16::POINT point{int16_t(PARENT_X + SLIDER_X + 40), int16_t(PARENT_Y + SLIDER_Y + 10)};
    auto dropMouseMessages = [] {
        win16::MSG queued;
        while (win16::PeekMessage(&queued, {}, win16::WM_MOUSEFIRST, win16::WM_MOUSELAST,
                                  win16::PM_REMOVE)) {
        }
    };
    win16::deliverMouseMove(point.x, point.y);
    win16::deliverButton(true);
    dropMouseMessages(); // the button-down is handed to the slider here
    // The drag runs inside this call: the clock lets the button go while the slider polls, so the
    // notices are complete on return.
    SendMessage(slider, win16::WM_LBUTTONDOWN, win16::MK_LBUTTON, win16::MAKELONG(40, 10));
    dropMouseMessages();
    // The clock is a local object and must not stay installed after the test.
    win16::setInputSource(nullptr);
    expectWellFormedDrag(notices);
    EXPECT_EQ(codesOf(notices), (std::vector<uint16_t>{SLN_TRACK, SLN_HOLD, SLN_HOLDREPEAT,
                                                       SLN_HOLDREPEAT, SLN_RELEASE}));
    for (size_t i = 1; i + 1 < notices.size(); ++i) {
        EXPECT_GT(uint32_t(notices[i].tick - notices[i - 1].tick), 250u) << "notice " << i;
        EXPECT_LE(uint32_t(notices[i].tick - notices[i - 1].tick), 260u) << "notice " << i;
    }
}

TEST_F(SliderDragTest, AMovementEndsTheHoldAndTheNextPauseStartsAfresh) {
    sliderSetRange(slider, 0, 100);
    // A pause of 300 ms is long enough for one hold but not for a repeat. If the move did not
    // restart the hold, the second pause would bring SLN_HOLDREPEAT instead of SLN_HOLD.
    play("move " + at(30, 5) + "\ndown\nhold 300\nmove " + at(60, 5) + "\nhold 300\nup\n");
    expectWellFormedDrag(notices);
    EXPECT_EQ(codesOf(notices),
              (std::vector<uint16_t>{SLN_TRACK, SLN_HOLD, SLN_TRACK, SLN_HOLD, SLN_RELEASE}));
    // One pixel a value again: 30 - 7 = 23, and after the move 60 - 7 = 53.
    EXPECT_EQ(notices[1].value, 23);
    EXPECT_EQ(notices[2].value, 53);
    EXPECT_EQ(notices[3].value, 53);
}

TEST_F(SliderDragTest, DraggingPastEitherEndStopsAtThatEnd) {
    struct Case {
        const char* name;
        bool vertical;
    };
    for (const Case& c : {Case{"horizontal", false}, Case{"vertical", true}}) {
        SCOPED_TRACE(c.name);
        notices.clear();
        // Both cases build their own slider of length 114. The counting painter was set on the one
        // destroyed here, so this test does not look at paint counts.
        win16::DestroyWindow(slider);
        slider = c.vertical ? makeSlider(SLIDER_ID, SLIDER_X, SLIDER_Y, 20, 114, SLS_VERTICAL)
                            : makeSlider(SLIDER_ID, SLIDER_X, SLIDER_Y, 114, 20);
        // 200 values over the 100 pixels from 7 to 107 make two values a pixel: the press on 57
        // gives -100 + 50 * 2 = 0.
        sliderSetRange(slider, -100, 100);
        auto along = [&](int position) { return c.vertical ? at(5, position) : at(position, 5); };
        play("move " + along(57) + "\ndown\nmove " + along(400) + "\nmove " + along(-300) +
             "\nup\n");
        expectWellFormedDrag(notices);
        // Stops here on a wrong sequence, since the lines below index the notices.
        ASSERT_EQ(codesOf(notices),
                  (std::vector<uint16_t>{SLN_TRACK, SLN_TRACK, SLN_TRACK, SLN_RELEASE}));
        EXPECT_EQ(notices[0].value, 0);
        EXPECT_EQ(notices[1].value, 100);
        EXPECT_EQ(notices[1].thumbPos, 107); // N - L/2
        EXPECT_EQ(notices[2].value, -100);
        EXPECT_EQ(notices[2].thumbPos, 7); // L/2
        EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), -100);
    }
}

TEST_F(SliderDragTest, WithoutSnapTheThumbFollowsEveryPixelAndSettlesAtTheRelease) {
    // 5 pixels a value: the pointer ends on 60, between the pixels of 10 (57) and 11 (62).
    play("drag " + at(7, 10) + " " + at(60, 10) + " 200\n");
    expectWellFormedDrag(notices);
    bool sameValueTwice = false;
    for (size_t i = 0; i + 1 < notices.size(); ++i) {
        EXPECT_EQ(notices[i].code, SLN_TRACK);
        EXPECT_EQ(notices[i].storedValue, 0) << "the value waits for the release";
        if (i > 0) {
            EXPECT_NE(notices[i].thumbPos, notices[i - 1].thumbPos) << "a track per movement";
            // Pixels outnumber values five to one, so some neighbouring tracks must differ in
            // pixel but agree in value.
            sameValueTwice |= notices[i].value == notices[i - 1].value;
        }
    }
    EXPECT_TRUE(sameValueTwice) << "new positions are told also when the value stays";
    const Notice& lastTrack = notices[notices.size() - 2];
    EXPECT_EQ(lastTrack.thumbPos, 60);
    // (60 - 7) / 5 = 10.6, and the nearest value is 11, whose pixel is 7 + 5 * 11 = 62.
    EXPECT_EQ(lastTrack.value, 11);
    EXPECT_GT(notices.back().paints, lastTrack.paints) << "the thumb moves to 62 at the release";
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), 11);
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 62);
}

TEST_F(SliderDragTest, WithSnapTheThumbRestsOnlyOnValuePixels) {
    sliderChangeFlags(slider, SliderFlagsOperation::Add, SLF_SNAP);
    play("drag " + at(7, 10) + " " + at(60, 10) + " 200\n");
    expectWellFormedDrag(notices);
    int pixelChanges = 0;
    // The thumb starts on the pixel of value 0.
    int16_t previousPixel = 7;
    for (size_t i = 0; i + 1 < notices.size(); ++i) {
        const Notice& notice = notices[i];
        EXPECT_EQ(notice.thumbPos, 7 + 5 * notice.value) << "notice " << i;
        EXPECT_EQ(notice.storedValue, notice.value) << "stored at once";
        // The comparison adds 1 for a change of pixel and 0 otherwise, giving the number of
        // repaints expected since the first track.
        pixelChanges += notice.thumbPos != previousPixel;
        previousPixel = notice.thumbPos;
    }
    const Notice& lastTrack = notices[notices.size() - 2];
    EXPECT_EQ(lastTrack.value, 11);
    // The first paint is the window's own, before the drag: the first track stays on pixel 7.
    EXPECT_EQ(lastTrack.paints - notices[0].paints, pixelChanges)
        << "a repaint only when the pixel changes";
    EXPECT_EQ(notices.back().paints, lastTrack.paints) << "the release repaints nothing";
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 62);
}

TEST_F(SliderDragTest, ErasingIsRefusedWhileASliderTracks) {
    // Makes the parent paint the other slider black and then ask it to erase itself, inside the
    // handling of a notice.
    askOtherToErase = true;
    play("click " + at(30, 10) + "\n");
    expectWellFormedDrag(notices);
    // A notice starts with -1 here, so 0 also shows that the question was really put.
    EXPECT_EQ(notices[0].erasedOther, 0);
    EXPECT_EQ(notices[0].otherPixel, win16::COLOUR_BLACK) << "nothing erased";
    EXPECT_NE(notices.back().erasedOther, 0) << "tracking is over at the release";
    EXPECT_EQ(notices.back().otherPixel, win16::GetSysColor(win16::COLOR_WINDOW));
}

TEST_F(SliderDragTest, WithoutAThumbPainterTheSliderStillTracks) {
    // Takes the thumb painter away but leaves the counting track painter, so paints are still
    // counted below.
    SendMessage(slider, SLM_SETPAINTER, 0, 0);
    sliderSetRange(slider, 0, 100);
    play("drag " + at(20, 10) + " " + at(50, 10) + " 50\n");
    expectWellFormedDrag(notices);
    EXPECT_EQ(notices.back().value, 43);
    EXPECT_GT(notices.back().paints, 0);
}

TEST_F(SliderDragTest, ASliderDestroyedByItsParentEndsTheDrag) {
    // The window goes away while the slider is still inside its own notification, so its tracking
    // code has to cope with the handle being dead on return.
    onNotice = [this](const Notice&) { win16::DestroyWindow(slider); };
    play("drag " + at(20, 10) + " " + at(50, 10) + " 50\n");
    // The notice is recorded before onNotice runs, so the track is listed; no release follows from
    // a destroyed slider.
    EXPECT_EQ(codesOf(notices), (std::vector<uint16_t>{SLN_TRACK}));
    EXPECT_FALSE(win16::IsWindow(slider));
    // A capture left behind would keep sending the mouse to a window that no longer exists.
    EXPECT_EQ(win16::GetCapture(), win16::HWND{});
}

} // namespace
} // namespace zedova::testing
