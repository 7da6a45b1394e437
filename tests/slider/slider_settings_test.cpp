// The slider's record and messages: creation, set-value and set-range with their edge cases,
// the mapping's rounding, thumb size and offset, flags, painters.
#include "slider_fixture.h"

#include "slider/slider_parts.h"

#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

namespace zedova::testing {
namespace {

using win16::SendMessage;

// Checks what the slider stores and how it answers its messages. Settings go in through
// sliderSetValue, sliderSetRange and the SLM_ messages, and come back through SLM_GETVALUE,
// SLM_GETRANGE or a copy of the record itself. Most numbers rest on the fixture's slider: range
// 0..20, 114 pixels long, a 14-pixel thumb, so positions run from pixel 7 to 107. The helper here
// packs a range as the messages carry it, the minimum in the low word and the maximum in the high
// word, each cut to 16 bits so that a negative minimum leaves the maximum alone.
int32_t range(int16_t minimum, int16_t maximum) {
    return win16::MAKELONG(uint16_t(minimum), uint16_t(maximum));
}

TEST_F(SliderTest, ANewSliderHasTheInitialRecord) {
    SliderData data = record();
    EXPECT_EQ(data.window, win16::handleValue(slider));
    EXPECT_EQ(data.vertical, 0);
    EXPECT_EQ(data.thumbWidth, 14);
    EXPECT_EQ(data.thumbHeight, 7);
    EXPECT_EQ(data.thumbOffset, 1);
    EXPECT_EQ(uint32_t(data.flags), 0u);
    EXPECT_EQ(uint32_t(data.userData), 0u);
    EXPECT_EQ(uint32_t(data.trackPainter), defaultTrackPainter().raw);
    EXPECT_EQ(uint32_t(data.thumbPainter), defaultThumbPainter().raw);
    EXPECT_EQ(SendMessage(slider, SLM_GETRANGE, 0, 0), range(0, 20));
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), 0);
    // A position is the pixel of the thumb's middle, so the minimum lies half a thumb length (14 /
    // 2) from the edge, not at 0.
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 7); // the minimum's pixel

    // A vertical slider swaps the default width and height, which keeps the thumb 14 pixels long
    // along the track and 7 across it.
    win16::HWND vertical = makeSlider(302, 150, 0, 20, 114, SLS_VERTICAL);
    win16::FarPtr pointer = lockSliderData(vertical);
    SliderData upright = win16::readFar<SliderData>(pointer);
    unlockSliderData(vertical);
    EXPECT_EQ(upright.vertical, 1);
    EXPECT_EQ(upright.thumbWidth, 7);
    EXPECT_EQ(upright.thumbHeight, 14);
}

TEST_F(SliderTest, CreationFailsCleanlyWithoutMemoryForTheRecord) {
    // Counted after the fixture has made its own slider, so the comparison below sees just what
    // the failed creation leaves behind.
    uint32_t blocks = win16::liveBlockCount();
    win16::failNthAllocation(1);
    EXPECT_EQ(makeSlider(303, 0, 0, 50, 20), win16::HWND{});
    EXPECT_EQ(win16::GetDlgItem(parent, 303), win16::HWND{});
    EXPECT_EQ(win16::liveBlockCount(), blocks);
}

TEST_F(SliderTest, DestroyingASliderFreesItsRecordAndProperty) {
    uint32_t blocks = win16::liveBlockCount();
    win16::HWND extra = makeSlider(303, 0, 0, 50, 20);
    ASSERT_NE(extra, win16::HWND{});
    // The record is exactly one block, and the window finds it again through its SLDATA property.
    EXPECT_EQ(win16::liveBlockCount(), blocks + 1);
    EXPECT_NE(win16::GetProp(extra, "SLDATA"), 0);
    win16::DestroyWindow(extra);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
}

TEST_F(SliderTest, SetValueStoresThePixelsValue) {
    // The slider is 114 wide with a 14-pixel thumb: L/2 = 7, travel S = 100.
    struct Case {
        const char* name;
        int16_t minimum, maximum;
        int width; // of the client area
        int16_t set;
        int16_t pixel, value; // SLM_GETVALUE 1 and 0 afterwards
    };
    // Offsets are rounded both ways. For -1 in -100..100 the offset is 99 * 100 / 200 = 49.5,
    // rounded to 50; going back, 50 * 200 / 100 = 100 above the minimum is 0, and 0 is what gets
    // stored. An empty, reversed or over-wide range, or a client with no travel, puts the thumb at
    // pixel 7 with the minimum as its value.
    const Case cases[] = {
        {"minimum", 0, 20, 114, 0, 7, 0},
        {"maximum", 0, 20, 114, 20, 107, 20},
        {"a middle value", 0, 20, 114, 7, 7 + 35, 7},
        {"below the minimum stores the minimum", 0, 20, 114, -5, 7, 0},
        {"above the maximum stores the maximum", 0, 20, 114, 300, 107, 20},
        {"halves round up: 1 of 2 over 5 pixels is 2.5", 0, 2, 19, 1, 7 + 3, 1},
        {"10000 / 200 is pixel 50, which maps back to 0", -100, 100, 114, -1, 7 + 50, 0},
        {"more values than pixels: 1 lands on 2's pixel", -100, 100, 114, 1, 7 + 51, 2},
        {"negative values come back sign-extended", -100, 100, 114, -100, 7, -100},
        {"more values than pixels: 3 of 40 is pixel 0.75", 0, 40, 24, 3, 7 + 1, 4},
        {"the widest range", -16384, 16383, 114, 16383, 107, 16383},
        {"maximum equal to the minimum", 5, 5, 114, 9, 7, 5},
        {"maximum below the minimum", 10, 0, 114, 3, 7, 10},
        {"a range over 32767", -20000, 20000, 114, 100, 7, -20000},
        {"no travel", 0, 20, 14, 10, 7, 0},
        {"a client shorter than the thumb", 0, 20, 9, 10, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win16::SetWindowPos(slider, win16::HWND{}, 0, 0, int16_t(c.width), 20,
                            win16::SWP_NOMOVE | win16::SWP_NOZORDER);
        // The order matters: the size and the range must be in place before the value, because
        // setting a range does not move the thumb and the value's pixel is worked out when it is
        // set.
        sliderSetRange(slider, c.minimum, c.maximum);
        sliderSetValue(slider, c.set, 0);
        EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), c.pixel);
        EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), c.value);
    }
}

TEST_F(SliderTest, EveryValueComesBackWhenTheTravelIsLongEnough) {
    // With 100 pixels of travel, a range 100 wide still gives each value a pixel of its own; a
    // wider one makes neighbours share, as the -100..100 cases above show. Starting at -3 checks
    // that the minimum is subtracted and added back.
    for (int16_t maximum : {1, 7, 20, 99, 100}) {
        sliderSetRange(slider, -3, int16_t(maximum - 3));
        for (int v = -3; v <= maximum - 3; ++v) {
            int16_t pixel = sliderValueToPixel(slider, int16_t(v));
            ASSERT_EQ(sliderPixelToValue(slider, pixel), v) << "range to " << maximum;
        }
    }
}

TEST_F(SliderTest, PixelsRoundToTheNearestValue) {
    sliderSetRange(slider, 0, 2); // 50 pixels a value
    // Offset 24 is 24 * 2 / 100 = 0.48 of a value and rounds to 0, while offset 25 is exactly 0.5
    // and rounds to 1.
    EXPECT_EQ(sliderPixelToValue(slider, 7 + 24), 0);
    EXPECT_EQ(sliderPixelToValue(slider, 7 + 25), 1); // the half rounds up
    EXPECT_EQ(sliderPixelToValue(slider, -40), 0);    // clamped to the travel
    EXPECT_EQ(sliderPixelToValue(slider, 500), 2);
}

TEST_F(SliderTest, SetRangeAloneMovesNothing) {
    SendMessage(slider, SLM_SETVALUE, 10, 0);
    ASSERT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 57);
    EXPECT_EQ(SendMessage(slider, SLM_SETRANGE, 0, range(-100, 100)), 0);
    EXPECT_EQ(SendMessage(slider, SLM_GETRANGE, 0, 0), range(-100, 100));
    // The value is kept in its own right and not worked out from the pixel on reading: pixel 57 in
    // the new range would give 0.
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 0, 0), 10);
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 57);
    // Setting the value it already has must still move the thumb: 10 is 110 above the new minimum,
    // and 110 * 100 / 200 = 55.
    sliderSetValue(slider, 10, 1); // the next set-value uses the new range
    EXPECT_EQ(SendMessage(slider, SLM_GETVALUE, 1, 0), 7 + 55);
}

TEST_F(SliderTest, ThumbSizeOffsetAndUserData) {
    SendMessage(slider, SLM_SETVALUE, 20, 0);
    EXPECT_EQ(SendMessage(slider, SLM_SETTHUMBSIZE, 0, win16::MAKELONG(10, 5)), 0);
    EXPECT_EQ(record().thumbWidth, 10);
    EXPECT_EQ(record().thumbHeight, 5);
    EXPECT_EQ(record().thumbPos, 107); // unchanged until the next set-value
    SendMessage(slider, SLM_SETTHUMBOFFSET, 3, 0);
    EXPECT_EQ(record().thumbOffset, 3);
    // The word parameter is 16 bits wide, so -1 travels as 0xFFFF and asks for the far edge
    // instead of a literal offset. The stored result is already resolved: 20 - 5 - 1 = 14.
    SendMessage(slider, SLM_SETTHUMBOFFSET, uint16_t(-1), 0);
    EXPECT_EQ(record().thumbOffset, 20 - 5 - 1); // last row on the client's last row
    SendMessage(slider, SLM_SETUSERDATA, 0, int32_t(0xCAFEF00D));
    EXPECT_EQ(uint32_t(record().userData), 0xCAFEF00Du);

    // Vertical: against the right edge.
    win16::HWND vertical = makeSlider(302, 150, 0, 20, 114, SLS_VERTICAL);
    // The offset runs across the track, so here it is the client's width of 20 and the thumb's
    // width of 7 that count, giving 12.
    SendMessage(vertical, SLM_SETTHUMBOFFSET, uint16_t(-1), 0);
    win16::FarPtr pointer = lockSliderData(vertical);
    EXPECT_EQ(win16::readFar<SliderData>(pointer).thumbOffset, 20 - 7 - 1);
    unlockSliderData(vertical);
}

TEST_F(SliderTest, ChangeFlagsReplacesAddsAndRemoves) {
    struct Step {
        int16_t operation; // the 16-bit code: 2 and -2 name no operation
        uint32_t bits;
        uint32_t after;
    };
    // Each step starts from the flags the one before left, so the order is part of the test.
    // Operation 2 with all bits would set everything if any positive code meant add, and -2 with
    // 0x11 would clear everything if any negative code meant remove.
    const Step steps[] = {
        {0, 0x40000001, 0x40000001}, {1, 0x00000010, 0x40000011},  {-1, 0x40000000, 0x00000011},
        {2, 0xFFFFFFFF, 0x00000011}, {-2, 0x00000011, 0x00000011}, {0, 0, 0},
    };
    for (const Step& step : steps) {
        sliderChangeFlags(slider, SliderFlagsOperation(step.operation), step.bits);
        EXPECT_EQ(uint32_t(record().flags), step.after) << "operation " << step.operation;
    }
}

TEST_F(SliderTest, SetPainterStoresEitherLayer) {
    win16::FarPtr painter =
        win16::makeFarProc(+[](win16::HWND, win16::HDC, win16::FarPtr) -> int16_t { return 0; });
    // The word parameter picks the layer, 1 for the track and 0 for the thumb; setting one must
    // leave the other as it was.
    SendMessage(slider, SLM_SETPAINTER, 1, int32_t(painter.raw));
    EXPECT_EQ(uint32_t(record().trackPainter), painter.raw);
    EXPECT_EQ(uint32_t(record().thumbPainter), defaultThumbPainter().raw);
    // A null painter is stored as null and not replaced by the default one.
    SendMessage(slider, SLM_SETPAINTER, 0, 0);
    EXPECT_EQ(uint32_t(record().thumbPainter), 0u);
    win16::freeFarProc(painter);
}

} // namespace
} // namespace zedova::testing
